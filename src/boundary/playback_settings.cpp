// SPDX-License-Identifier: MIT
#include "boundary/playback_settings.h"

#include "boundary/library_state.h"
#include "decode/frame_drivers.h"
#include "decode/frame_header.h"

namespace velophon {

void applyChannelSelect(int32_t code)
{
    setChannelSelection(state, code);
}

void selectFrameDriver()
{
    RateMode& rate = state.synthesis.rate;
    rate.rateMode = rate.requestedRateMode == -1 ? 0 : rate.requestedRateMode;
    // Every nonzero mode gets the half-rate driver, matching the halving in outputRate.
    state.playback.feeder.frameDriver.store(rate.rateMode == 0 ? decodeFrameFullRate : decodeFrameHalfRate);
}

int32_t outputTwoChannels()
{
    return outputChannelCount(state) == 2 ? 1 : 0;
}

uint32_t outputRate()
{
    uint32_t rate = static_cast<uint32_t>(sampleRateHz(state));
    // Integer division drops a remainder: 44100 gives 22050, 11025 gives 5512. The result goes to
    // setOutputFormat, so it must follow the driver chosen in selectFrameDriver.
    return state.synthesis.rate.rateMode != 0 ? rate / 2 : rate;
}

}  // namespace velophon
