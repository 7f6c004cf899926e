// SPDX-License-Identifier: MIT
// The feeder: the device hands played buffers back through waveCallback,
// which queues them for the feeder thread; the feeder refills and writes
// them, or hands them to the system layer's fill scheduling.
#pragma once

#include <atomic>
#include <cstdint>

#include "decode/frame_drivers.h"
#include "platform/wave_out.h"

namespace velophon {

constexpr int doneQueueLength = 128;

struct FeederState {
    // Single producer (waveCallback), single consumer (the feeder).
    platform::WAVEHDR* doneQueue[doneQueueLength] = {};
    std::atomic<int32_t> queueWrite{0};
    std::atomic<int32_t> queueRead{0};

    std::atomic<uint8_t> stopRequested{0};
    std::atomic<uint8_t> feederBusy{0};
    std::atomic<uint8_t> fillRunning{0};  // taken by test-and-set: one fill at a time
    std::atomic<int32_t> endReached{0};
    std::atomic<uint8_t> forceDefer{0};
    std::atomic<uint8_t> deadlineEnabled{0};
    std::atomic<uint32_t> deadlineStart{0};
    std::atomic<int32_t> framesPerBuffer{1};
    std::atomic<FrameDriver> frameDriver{nullptr};
    // A frame decoded when the area being filled had no room left for it
    // (see fillSlot): the next fill places it first. Emptied by a stream reset.
    int16_t carried[2 * 2304] = {};  // room for 2304 values of 4 bytes
    int32_t carriedValues = 0;
    // Sample frames the fills may still place (the host's limit); -1: none.
    std::atomic<int64_t> framesLeft{-1};
};

// The callback given to waveOutOpen.
void waveCallback(platform::HWAVEOUT device, platform::UINT message, uintptr_t instance, uintptr_t param1,
                  uintptr_t param2);
// The feeder thread's start routine: waits on fillEvent and drains the done
// queue; returns once feederQuit is set and fillEvent signalled.
platform::DWORD feederLoop(void* parameter);
// One wake-up of the feeder: takes every queued header (feederLoop's body).
void serviceDoneQueue();
// The fill handed to sysScheduleFill: fills the slot and writes it to the device.
int32_t fillCallback(void* header);
// 1 when the feeder must hand buffers to the system layer (defer switch or
// the 40 ms fill window has run out).
int32_t fillDeadlinePassed();
// Polls with Sleep(10) until neither the feeder nor a scheduled fill is busy
// and (with a feeder thread running) the done queue is empty. Call it with
// stopRequested set.
void waitForFeederIdle();

}  // namespace velophon
