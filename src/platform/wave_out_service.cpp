// SPDX-License-Identifier: MIT
// The service thread of an open device: hands the queued buffers to the
// sink in chunks, with the software volume, keeps the position up with what
// the sink has played, and completes each buffer through the callback. And
// the reset, which stops it at once and returns every queued buffer.
#include <algorithm>
#include <chrono>

#include "platform/wave_out_device.h"
#include "platform/wave_out_volume.h"

namespace velophon::platform {

namespace {

void serviceLoop(WaveOutDevice* device)
{
    std::unique_lock lock(device->mutex);
    const size_t sinkChunk = device->sink->chunkBytes();
    // Whole sample frames only: the software volume scales each sample of
    // a piece, so none may be split between two (a 3-byte sample would be).
    const size_t block = std::max<size_t>(device->format.nBlockAlign, 1);
    const size_t largest = sinkChunk == 0 ? serviceChunkBytes : std::min(sinkChunk, serviceChunkBytes);
    const size_t chunkLimit = std::max(largest - largest % block, block);
    for (;;) {
        auto canPlay = [device] { return device->holds == 0 && device->head != nullptr && !device->paused; };
        auto wake = [&] {
            return device->closing || (device->holds == 0 && device->paused != device->sinkPaused) ||
                   canPlay();
        };
        // While the sink still holds sound, look again now and then so the
        // position keeps up with what is heard.
        if (device->playedBytes < device->bytesToSink && device->holds == 0 && !device->paused) {
            device->changed.wait_for(lock, std::chrono::milliseconds(10), wake);
        } else {
            device->changed.wait(lock, wake);
        }
        if (device->closing) return;
        if (device->holds != 0) continue;

        if (device->paused != device->sinkPaused) {
            bool pause = device->paused;
            device->serviceInSink = true;
            lock.unlock();
            pause ? device->sink->pause() : device->sink->resume();
            lock.lock();
            device->serviceInSink = false;
            device->sinkPaused = pause;
            device->changed.notify_all();
            continue;
        }

        if (!canPlay()) {
            if (device->playedBytes < device->bytesToSink) {
                uint64_t generation = device->generation;
                device->serviceInSink = true;
                lock.unlock();
                size_t pending = device->sink->pendingBytes();
                lock.lock();
                device->serviceInSink = false;
                device->changed.notify_all();
                if (generation == device->generation)
                    device->playedBytes =
                        device->bytesToSink - std::min<uint64_t>(pending, device->bytesToSink);
            }
            continue;
        }

        WAVEHDR* header = device->head;
        const size_t length = header->dwBufferLength;
        const size_t offset = std::min(device->headOffset, length);
        size_t bytes = std::min(length - offset, chunkLimit);
        const auto* data = reinterpret_cast<const uint8_t*>(header->lpData) + offset;
        const DWORD volume = device->volume.load(std::memory_order_relaxed);
        const uint64_t generation = device->generation;
        device->serviceInSink = true;
        lock.unlock();

        size_t pending = 0;
        if (bytes > 0) {
            if (volume != unityVolume) {
                applyVolume(device->format, volume, data, device->scratch.data(), bytes, offset);
                data = device->scratch.data();
            }
            device->sink->play(data, bytes);
            pending = device->sink->pendingBytes();
        }

        lock.lock();
        device->serviceInSink = false;
        device->changed.notify_all();
        if (generation != device->generation) continue;  // reset meanwhile: the buffer was returned
        device->headOffset = offset + bytes;
        device->bytesToSink += bytes;
        device->playedBytes = device->bytesToSink - std::min<uint64_t>(pending, device->bytesToSink);
        if (device->headOffset < length) continue;

        WAVEHDR* done = popHead(*device);
        device->serviceInCallback = true;
        lock.unlock();
        notify(*device, WOM_DONE, reinterpret_cast<uintptr_t>(done));
        lock.lock();
        device->serviceInCallback = false;
        device->changed.notify_all();
    }
}

}  // namespace

void startServiceThread(WaveOutDevice& device)
{
    device.service = std::thread(serviceLoop, &device);
    device.serviceId = device.service.get_id();
}

bool onServiceThread(const WaveOutDevice& device)
{
    return std::this_thread::get_id() == device.serviceId;
}

void resetDevice(WaveOutDevice& device)
{
    std::unique_lock lock(device.mutex);
    ++device.holds;
    ++device.generation;
    if (!device.externalClock && !onServiceThread(device))
        device.changed.wait(lock, [&] { return !device.serviceInSink && !device.serviceInCallback; });
    WAVEHDR* returned = device.head;
    device.head = device.tail = nullptr;
    device.queued = 0;
    device.headOffset = 0;
    device.bytesToSink = 0;
    device.playedBytes = 0;
    if (device.sink && !device.serviceInSink) device.sink->discard();
    lock.unlock();

    while (returned != nullptr) {
        WAVEHDR* next = returned->lpNext;
        markDone(returned);
        notify(device, WOM_DONE, reinterpret_cast<uintptr_t>(returned));
        returned = next;
    }

    lock.lock();
    --device.holds;
    device.changed.notify_all();
}

}  // namespace velophon::platform
