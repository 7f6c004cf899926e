// State of the synthesis and frame pipeline.
#pragma once

#include "synthesis/output_settings.h"
#include "synthesis/pcm_cursor.h"
#include "synthesis/subband_buffer.h"

namespace velophon {

struct SynthesisState {
    SubbandBuffer subbands;
    PcmCursor cursor;
    ChannelSelect channelSelect;
    RateMode rate;
};

}  // namespace velophon
