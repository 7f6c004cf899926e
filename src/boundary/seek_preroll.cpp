// SPDX-License-Identifier: MIT
#include "boundary/seek_preroll.h"

#include "boundary/library_state.h"
#include "input/input_ring.h"
#include "input/system_layer.h"

namespace velophon {

void noteSeek(intptr_t request, intptr_t result)
{
    if (request == LOMBRIX_REQUEST_SEEK_MS && result >= 0) state.boundary.seekPending = true;
}

// RestartPlayback calls this with the feeder idle, because the cursor is borrowed here.
void decodeSeekPreroll()
{
    if (!state.boundary.seekPending) return;
    // Cleared before the early return below, so a seek without pre-roll is not tried again.
    state.boundary.seekPending = false;
    const intptr_t frames = sysPassThrough(LOMBRIX_REQUEST_SEEK_PREROLL, 0);
    const FrameDriver driver = state.playback.feeder.frameDriver.load();
    if (frames <= 0 || driver == nullptr) return;
    PcmCursor& cursor = state.synthesis.cursor;
    int16_t* const base = cursor.base;
    for (intptr_t k = 0; k < frames && !endOfStreamSeen(state.input.ring); ++k) {
        // Each frame overwrites the one before; only the decoder state it leaves matters.
        cursor.base = state.boundary.prerollArea;
        cursor.valuesWritten = 0;
        if (driver(state) == 0) break;
    }
    // Without this, later output would still land in prerollArea.
    cursor.base = base;
    cursor.valuesWritten = 0;
}

}  // namespace velophon
