// SPDX-License-Identifier: MIT
// State of the library boundary: load/unload, stream kind, the host's switches.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/os_services.h"

namespace velophon {

// streamPath holds paths up to this many bytes (without the terminating NUL).
constexpr int maxStreamPath = 4095;

struct BoundaryState {
    int32_t attachCount = 0;
    platform::HANDLE fillEvent = nullptr;
    platform::HANDLE feederHandle = nullptr;
    std::atomic<bool> feederQuit{false};  // set at unload to end the feeder thread
    int32_t fileMode = 1;
    // OpenStream or AttachStream has run since load: before that no read has
    // a stream to wait for, so the exports that read answer at once.
    bool streamBegun = false;
    // A seek was carried out: the next RestartPlayback decodes the frames before it again.
    bool seekPending = false;
    char streamPath[maxStreamPath + 1] = {};
    int32_t paused = 0;              // the value last given to PausePlayback
    uint32_t drainThreshold = 4096;  // restart of an attached stream skips queued bytes above this
    // Where the pre-roll after a seek places the frames it decodes: one frame
    // at most, 1152 samples of two channels, in values of up to 4 bytes.
    alignas(4) int16_t prerollArea[2 * 2 * 1152] = {};
};

}  // namespace velophon
