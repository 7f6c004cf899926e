// SPDX-License-Identifier: MIT
#include "boundary/stream_reset.h"

#include "boundary/library_state.h"
#include "playback/echo.h"

namespace velophon {

void resetStreamState()
{
    // The feeder's end flags and carried values, the decoder, the echo.
    state.playback.feeder.endReached.store(0);
    state.playback.feeder.fillRunning.store(0);
    state.playback.feeder.carriedValues = 0;
    beginDecoderStream(state);
    clearEcho();
}

}  // namespace velophon
