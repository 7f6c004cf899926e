// SPDX-License-Identifier: MIT
// State of the synthesis and frame pipeline.
#pragma once

#include "synthesis/gapless_trim.h"
#include "synthesis/output_channels.h"
#include "synthesis/output_settings.h"
#include "synthesis/pcm_cursor.h"
#include "synthesis/polyphase_synthesis.h"
#include "synthesis/precise_synthesis.h"
#include "synthesis/subband_buffer.h"
#include "synthesis/subband_equaliser.h"

namespace velophon {

struct SynthesisState {
    SubbandBuffer subbands;
    PcmCursor cursor;
    ChannelSelect channelSelect;
    OutputChannels outputChannels;
    RateMode rate;
    PolyphaseSynthesis polyphase;
    GaplessTrim gapless;
    PreciseSynthesis precise;
    // Lives for the whole life of the library: no stream reset touches it.
    SubbandEqualiser equaliser;
};

}  // namespace velophon
