// SPDX-License-Identifier: MIT
#include "support/playback_polls.h"

#include <fcntl.h>
#include <unistd.h>

#include "boundary/library_state.h"
#include "playback/output_ring.h"
#include "velophon.h"

namespace velophon::test {

// Polls the library through its command interface, either to tell when playback is finished or to
// drive a decode into a file.
bool playedOut()
{
    if (!Control(VELOPHON_CMD_END_REACHED, 0)) return false;
    const FeederState& feeder = state.playback.feeder;
    // A fill in progress could still queue a buffer, so the slots below prove nothing until both
    // flags are clear.
    if (feeder.fillRunning.load() || feeder.feederBusy.load()) return false;
    for (const OutputSlot& slot : state.playback.ring.slots) {
        if (slot.onDevice.load()) return false;
    }
    return Control(VELOPHON_CMD_OUTPUT_DRAINED, 0) != 0;
}

bool decodeToWavFile(const std::string& path)
{
    const int file = open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644);
    if (file < 0) return false;
    Control(VELOPHON_CMD_WRITE_WAV_HEADER, file);
    while (!Control(VELOPHON_CMD_END_REACHED, 0)) Control(VELOPHON_CMD_DECODE_TO_FILE, file);
    // Finishing needs the descriptor still open, so close comes last.
    Control(VELOPHON_CMD_FINISH_WAV_FILE, file);
    close(file);
    return true;
}

}  // namespace velophon::test
