// SPDX-License-Identifier: MIT
#include "support/playback_polls.h"

#include "boundary/library_state.h"
#include "playback/output_ring.h"
#include "velophon.h"

namespace velophon::test {

bool playedOut()
{
    if (!Control(VELOPHON_CMD_END_REACHED, 0)) return false;
    const FeederState& feeder = state.playback.feeder;
    if (feeder.fillRunning.load() || feeder.feederBusy.load()) return false;
    for (const OutputSlot& slot : state.playback.ring.slots) {
        if (slot.onDevice.load()) return false;
    }
    return Control(VELOPHON_CMD_OUTPUT_DRAINED, 0) != 0;
}

}  // namespace velophon::test
