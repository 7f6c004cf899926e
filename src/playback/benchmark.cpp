// SPDX-License-Identifier: MIT
#include "playback/benchmark.h"

#include <algorithm>

#include "boundary/library_state.h"
#include "playback/buffer_fill.h"
#include "playback/device_output.h"
#include "playback/feeder.h"
#include "playback/output_ring.h"
#include "synthesis/precise_synthesis.h"

namespace velophon {

using namespace platform;

namespace {

// Slots decoded per run: the ring cycled so that about 36 units are decoded.
constexpr int32_t benchmarkUnits = 36;

// Times every read of the stream into readTimeMs from now on.
void startReadTiming()
{
    state.input.source.benchmarkTiming = 1;
    state.input.source.readTimeMs = 0;
}

uint32_t stopReadTiming()
{
    uint32_t readMs = state.input.source.readTimeMs;
    state.input.source.benchmarkTiming = 0;
    state.input.source.readTimeMs = 0;
    return readMs;
}

void waitForFeederToLeave()
{
    while (state.playback.feeder.feederBusy) Sleep(10);
}

}  // namespace

uint32_t runBenchmark(BenchmarkResult* result)
{
    DeviceOutput& output = state.playback.device;
    FeederState& feeder = state.playback.feeder;
    OutputRing& ring = state.playback.ring;
    // Refused while output runs: the running device would be forgotten.
    if (!output.prepared || output.outputDevice != nullptr) return 0;
    if (!openOutputDevice()) return 0;
    if (!prepareHeaders()) {
        closeOutputDevice();
        output.outputDevice = nullptr;
        return 0;
    }
    HWAVEOUT device = output.outputDevice;
    // The wave callback and the feeder ignore everything until the end.
    uint8_t savedStop = feeder.stopRequested.exchange(1);
    startReadTiming();

    uint32_t t0 = timeGetTime();
    // As the fill takes them: 4 units at most in the 4-byte output formats.
    const int32_t mostUnits = bytesPerValue(state.synthesis.precise.format) == 2 ? 8 : 4;
    int32_t framesPerBuffer = std::clamp<int32_t>(feeder.framesPerBuffer, 1, mostUnits);
    int32_t slotsToFill = benchmarkUnits / framesPerBuffer;
    int32_t filled = 0;
    for (int k = 0; filled < slotsToFill; k = (k + 1) % outputSlotCount) {
        WAVEHDR* header = ring.slots[k].header;
        int32_t complete = fillSlot(reinterpret_cast<int16_t*>(header->lpData));
        uint32_t bytes = filledBytes(state, state.synthesis.cursor.valuesWritten);
        setSlotLength(header, bytes);
        markSlotPrepared(header);
        if (!complete) {
            feeder.endReached = 1;
            if (bytes == 0) {
                feeder.fillRunning = 0;
                break;
            }
        }
        ++filled;
    }
    uint32_t total = static_cast<uint32_t>(framesPerBuffer * filled);
    uint32_t t1 = timeGetTime();

    // Writing phase: the device stays paused, so each write only queues the
    // buffer and each reset hands the ten back.
    waitForFeederToLeave();
    waveOutReset(device);
    waveOutPause(device);
    for (uint32_t i = 0, k = 0; i < total; ++i) {
        WAVEHDR* header = ring.slots[k].header;
        markSlotPrepared(header);
        writeSlot(header);
        if (++k == outputSlotCount) {
            k = 0;
            waitForFeederToLeave();
            waveOutReset(device);
            waveOutPause(device);
        }
    }
    uint32_t t2 = timeGetTime();
    waitForFeederToLeave();
    waveOutReset(device);
    unprepareHeaders();
    closeOutputDevice();
    output.outputDevice = nullptr;
    feeder.stopRequested = savedStop;

    uint32_t readMs = stopReadTiming();
    *result = BenchmarkResult{total, t2 - t0, readMs, t1 - t0 - readMs, t2 - t1};
    return t1;
}

}  // namespace velophon
