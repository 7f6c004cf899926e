// SPDX-License-Identifier: MIT
// Devices without a service thread (the scripted backend): their buffers
// play only when the clock is advanced, on the advancing thread.
#include <algorithm>

#include "platform/wave_out_device.h"

namespace velophon::platform {

void advanceManualDevices(DWORD frames, bool toEnd)
{
    // Buffers that callbacks write while the clock runs are played by the
    // same advance, as a card would go on playing them.
    constexpr int roundLimit = 1 << 20;
    for (const auto& device : manualDevices()) {
        uint64_t budget = static_cast<uint64_t>(frames) * device->format.nBlockAlign;
        std::vector<WAVEHDR*> completed;
        for (int round = 0; round < roundLimit; ++round) {
            completed.clear();
            {
                std::lock_guard lock(device->mutex);
                if (device->paused || device->closing) break;
                while (device->head != nullptr) {
                    const size_t length = device->head->dwBufferLength;
                    const size_t remaining = length - std::min(device->headOffset, length);
                    if (!toEnd && remaining > budget) {
                        device->headOffset += budget;
                        device->playedBytes += budget;
                        budget = 0;
                        break;
                    }
                    if (!toEnd) budget -= remaining;
                    device->playedBytes += remaining;
                    completed.push_back(popHead(*device));
                }
                device->bytesToSink = device->playedBytes;
            }
            if (completed.empty()) break;
            for (WAVEHDR* header : completed) notify(*device, WOM_DONE, reinterpret_cast<uintptr_t>(header));
        }
    }
}

size_t manualQueuedBuffers()
{
    size_t total = 0;
    for (const auto& device : manualDevices()) {
        std::lock_guard lock(device->mutex);
        total += device->queued;
    }
    return total;
}

DWORD manualPlayedFrames()
{
    auto devices = manualDevices();
    if (devices.empty()) return 0;
    std::lock_guard lock(devices.back()->mutex);
    return static_cast<DWORD>(devices.back()->playedBytes / devices.back()->format.nBlockAlign);
}

size_t manualOpenDevices()
{
    return manualDevices().size();
}

}  // namespace velophon::platform
