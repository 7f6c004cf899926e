// SPDX-License-Identifier: MIT
// One open wave-output device as the service keeps it: its backend and sink,
// the queue of written buffers, positions, pause and close state, and its
// service thread. Shared by the files of the wave-output service only.
//
// Locking: each open device has one mutex guarding its queue and flags. The
// callback is never called with it (or the registry's) held, so a callback
// may write the next buffer, reset the device or signal an event.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/output_backend.h"
#include "platform/wave_out.h"

namespace velophon::platform {

// Largest piece the service thread hands a sink at once; also the size of
// the scratch buffer the software volume writes into.
constexpr size_t serviceChunkBytes = 16384;

struct WaveOutDevice {
    std::shared_ptr<OutputBackend> backend;
    UINT deviceIndex = 0;
    WAVEFORMATEX format{};
    WaveOutProc callback = nullptr;
    uintptr_t instance = 0;
    std::unique_ptr<DeviceSink> sink;
    bool externalClock = false;  // no service thread: the backend's clock plays the buffers

    std::mutex mutex;
    std::condition_variable changed;
    WAVEHDR* head = nullptr;  // queued buffers, linked through lpNext
    WAVEHDR* tail = nullptr;
    size_t queued = 0;
    size_t headOffset = 0;     // bytes of the head buffer already played
    uint64_t bytesToSink = 0;  // since the open or last reset
    uint64_t playedBytes = 0;  // bytesToSink less what the sink still holds
    uint64_t generation = 0;   // raised by every reset
    int holds = 0;             // resets and closes in progress: the service thread keeps still
    bool paused = false;
    bool sinkPaused = false;
    bool closing = false;
    bool serviceInSink = false;
    bool serviceInCallback = false;
    std::thread service;
    std::thread::id serviceId;
    std::vector<uint8_t> scratch;
    std::atomic<DWORD> volume{0xFFFFFFFFu};
};

// The queue (wave_out_device.cpp). Called with the device's mutex held,
// except notify, which never is.
void markDone(WAVEHDR* header);
// Takes the head buffer off the queue and marks it done.
WAVEHDR* popHead(WaveOutDevice& device);
void notify(WaveOutDevice& device, UINT message, uintptr_t param1);

// The registry of the active backend and the open devices (wave_out_registry.cpp).
// The active backend, chosen from VELOPHON_OUTPUT at the first call after
// setOutputBackend(nullptr).
std::shared_ptr<OutputBackend> activeOutputBackend();
void registerDevice(std::shared_ptr<WaveOutDevice> device);
void unregisterDevice(const std::shared_ptr<WaveOutDevice>& device);
std::shared_ptr<WaveOutDevice> findDevice(HWAVEOUT handle);
// The open devices, in the order they were opened.
std::vector<std::shared_ptr<WaveOutDevice>> openDevices();

// The service thread (wave_out_service.cpp).
void startServiceThread(WaveOutDevice& device);
bool onServiceThread(const WaveOutDevice& device);
// Returns every queued buffer on this thread; position back to 0.
void resetDevice(WaveOutDevice& device);

}  // namespace velophon::platform
