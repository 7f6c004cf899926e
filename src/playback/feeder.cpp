// SPDX-License-Identifier: MIT
#include "playback/feeder.h"

#include "boundary/library_state.h"
#include "input/system_layer.h"
#include "platform/output_backend.h"
#include "playback/buffer_fill.h"
#include "playback/device_output.h"
#include "playback/output_ring.h"
#include "synthesis/precise_synthesis.h"

namespace velophon {

using namespace platform;

namespace {

constexpr DWORD fillWindowMs = 40;

void dropQueue()
{
    FeederState& feeder = state.playback.feeder;
    feeder.queueRead.store(feeder.queueWrite.load(std::memory_order_acquire), std::memory_order_release);
}

bool heldByDevice(const WAVEHDR* header)
{
    int k = slotIndexOf(header);
    return k >= 0 && state.playback.ring.slots[k].onDevice;
}

// Fills the header's area and writes it to the device. The caller holds
// fillRunning; it is released on every way out.
void fillAndWrite(WAVEHDR* header)
{
    FeederState& feeder = state.playback.feeder;
    if (header == nullptr) {
        feeder.fillRunning = 0;
        return;
    }
    // The device still holds this buffer (a slot handed over twice): refilling
    // it would overwrite what is being played.
    if (heldByDevice(header)) {
        feeder.fillRunning = 0;
        return;
    }
    // A device that failed mid-play gets nothing more: decoding on would only
    // throw the rest of the stream away unheard.
    if (platform::deviceFailure() != nullptr) {
        feeder.endReached = 1;
        feeder.fillRunning = 0;
        return;
    }
    int32_t complete = fillSlot(reinterpret_cast<int16_t*>(header->lpData));
    int32_t values = state.synthesis.cursor.valuesWritten;
    if (!complete && values == 0) {
        feeder.endReached = 1;
        setSlotLength(header, 0);
        markSlotPrepared(header);
        feeder.fillRunning = 0;
        return;
    }
    setSlotLength(header, filledBytes(state, values));
    markSlotPrepared(header);
    if (!feeder.stopRequested) writeSlot(header);
    // Raised once the final, partial buffer is on the device: a host that
    // sees the end and then a drained device has not stopped ahead of it.
    if (!complete) feeder.endReached = 1;
    feeder.fillRunning = 0;
}

bool feederThreadRunning()
{
    const BoundaryState& boundary = state.boundary;
    return boundary.feederHandle != nullptr && boundary.fillEvent != nullptr && !boundary.feederQuit;
}

}  // namespace

void waveCallback(HWAVEOUT, UINT message, uintptr_t, uintptr_t param1, uintptr_t)
{
    if (message != WOM_DONE) return;
    FeederState& feeder = state.playback.feeder;
    auto* header = reinterpret_cast<WAVEHDR*>(param1);
    int k = slotIndexOf(header);
    if (k >= 0) {
        state.playback.ring.slots[k].played = 1;
        state.playback.ring.slots[k].onDevice = 0;
    }
    if (feeder.stopRequested) return;
    int32_t write = feeder.queueWrite.load(std::memory_order_relaxed);
    feeder.doneQueue[write] = header;
    feeder.queueWrite.store((write + 1) & (doneQueueLength - 1), std::memory_order_release);
    if (state.boundary.fillEvent != nullptr) SetEvent(state.boundary.fillEvent);
}

void serviceDoneQueue()
{
    FeederState& feeder = state.playback.feeder;
    // Entries left from before a stop are never filled later.
    if (feeder.stopRequested) {
        dropQueue();
        return;
    }
    for (;;) {
        int32_t read = feeder.queueRead.load(std::memory_order_relaxed);
        if (read == feeder.queueWrite.load(std::memory_order_acquire)) return;
        if (feeder.stopRequested) {
            dropQueue();
            return;
        }
        WAVEHDR* header = feeder.doneQueue[read];
        feeder.queueRead.store((read + 1) & (doneQueueLength - 1), std::memory_order_release);
        if (feeder.fillRunning) {
            sysScheduleFill(fillCallback, header);
            continue;
        }
        feeder.feederBusy = 1;
        // Looked at again once busy: a stop that saw the feeder idle must
        // find it leaving the slot alone.
        if (feeder.stopRequested) {
            dropQueue();
            feeder.feederBusy = 0;
            return;
        }
        if (feeder.endReached) {
            // After the end the device drains and falls silent.
            feeder.feederBusy = 0;
            continue;
        }
        if (sysShouldDefer() != 0 || fillDeadlinePassed() || feeder.fillRunning.exchange(1)) {
            sysScheduleFill(fillCallback, header);
            feeder.feederBusy = 0;
            continue;
        }
        fillAndWrite(header);
        feeder.feederBusy = 0;
    }
}

DWORD feederLoop(void*)
{
    FeederState& feeder = state.playback.feeder;
    for (;;) {
        feeder.feederBusy = 0;
        HANDLE event = state.boundary.fillEvent;
        if (event == nullptr || WaitForSingleObject(event, INFINITE) != WAIT_OBJECT_0) return 0;
        if (state.boundary.feederQuit) return 0;
        serviceDoneQueue();
    }
}

int32_t fillCallback(void* header)
{
    FeederState& feeder = state.playback.feeder;
    if (feeder.stopRequested) return 0;
    // Another fill runs: decoding beside it would corrupt the decoder state,
    // so the slot goes back to the system layer's schedule.
    if (feeder.fillRunning.exchange(1)) {
        sysScheduleFill(fillCallback, header);
        return 0;
    }
    // Looked at again once fillRunning is held: a stop that saw no fill
    // running must find this one leaving the slot alone.
    if (feeder.stopRequested) {
        feeder.fillRunning = 0;
        return 0;
    }
    // A fill the system layer still held from before a stop: with no device
    // open there is nowhere to play it, and its header may be gone. Decoding
    // it would take frames from the stream that nobody hears.
    if (state.playback.device.outputDevice.load() == nullptr || slotIndexOf(header) < 0) {
        feeder.fillRunning = 0;
        return 0;
    }
    fillAndWrite(static_cast<WAVEHDR*>(header));
    return 0;
}

int32_t fillDeadlinePassed()
{
    const FeederState& feeder = state.playback.feeder;
    if (feeder.forceDefer) return 1;
    if (feeder.deadlineEnabled && GetTickCount() - feeder.deadlineStart > fillWindowMs) return 1;
    return 0;
}

void waitForFeederIdle()
{
    FeederState& feeder = state.playback.feeder;
    for (;;) {
        bool queueEmpty = feeder.queueRead.load() == feeder.queueWrite.load();
        bool feederAlive = feederThreadRunning();
        // Wake the feeder so that it drops what a stop left in the queue.
        if (!queueEmpty && feederAlive) SetEvent(state.boundary.fillEvent);
        if (!feeder.feederBusy && !feeder.fillRunning && (queueEmpty || !feederAlive)) return;
        Sleep(10);
    }
}

}  // namespace velophon
