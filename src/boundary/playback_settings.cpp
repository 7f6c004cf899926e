// SPDX-License-Identifier: MIT
#include "boundary/playback_settings.h"

#include "boundary/library_state.h"
#include "decode/frame_header.h"
#include "synthesis/frame_drivers.h"

namespace velophon {

void applyChannelSelect(int32_t code)
{
    ChannelSelect& select = state.synthesis.channelSelect;
    switch (code) {
    case 0:
    case 1:
    case 3:
        select.monoOutput.store(1);
        select.selectedChannel.store(code);
        break;
    default:
        select.monoOutput.store(0);
        select.selectedChannel.store(2);
        break;
    }
}

void selectFrameDriver()
{
    RateMode& rate = state.synthesis.rate;
    rate.rateMode = rate.requestedRateMode == -1 ? 0 : rate.requestedRateMode;
    state.playback.feeder.frameDriver.store(rate.rateMode == 0 ? decodeFrameFullRate : decodeFrameHalfRate);
}

int32_t outputTwoChannels() { return state.synthesis.channelSelect.monoOutput.load() ? 0 : isTwoChannel(); }

uint32_t outputRate()
{
    uint32_t rate = static_cast<uint32_t>(sampleRateHz());
    return state.synthesis.rate.rateMode != 0 ? rate / 2 : rate;
}

}  // namespace velophon
