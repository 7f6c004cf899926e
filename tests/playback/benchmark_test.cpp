// SPDX-License-Identifier: MIT
#include "playback/benchmark.h"

#include <gtest/gtest.h>

#include <cstring>

#include "boundary/library_state.h"
#include "input/stream_source.h"
#include "playback/device_output.h"
#include "playback/output_ring.h"
#include "playback_fixture.h"
#include "support/scripted_device.h"

namespace velophon {
namespace {

using namespace platform;
using test::PlaybackTest;
using test::testFrames;

using Benchmark = PlaybackTest;

// Runs runBenchmark against a scripted wave device and a counting frame driver, and checks what it
// decodes, writes and leaves behind. prepareStereo has to come first, because an unprepared run is
// refused, as is one while output is running. A run opens the device itself, sends its units
// through the ring's ten headers in turn and closes the device again. The tests work on the global
// library state, so the table test calls SetUp and TearDown around its cases.
TEST_F(Benchmark, SlotsFilledAndBuffersWrittenPerFramesPerBuffer)
{
    struct Case {
        int32_t framesPerBuffer;
        int32_t framesInStream;
        uint32_t units;
        int32_t driverCalls;
        bool ended;
    };
    // With plenty of frames a run stays within 36 units in whole slots: 36 / 5 gives 7 slots and
    // 35 units, 36 / 8 gives 4 slots and 32. In the last case 5 frames fill slots of 2, 2 and 1,
    // counted as 3 * 2 = 6 units; the other 2 of the 7 driver calls find no frame.
    const Case cases[] = {
        {1, 1000, 36, 36, false},                      // the ring cycled 3.6 times
        {5, 1000, 35, 35, false},                      // 7 slots, 35 writes
        {8, 1000, 32, 32, false}, {1, 3, 3, 4, true},  // the fourth call finds the end
        {2, 5, 6, 7, true},                            // a partly filled third slot counts
    };
    for (const Case& c : cases) {
        SetUp();
        prepareStereo();
        state.playback.feeder.framesPerBuffer = c.framesPerBuffer;
        testFrames.framesLeft = c.framesInStream;
        BenchmarkResult result{};
        EXPECT_NE(runBenchmark(&result), 0u);
        EXPECT_EQ(result.unitsDecoded, c.units) << "x" << c.framesPerBuffer;
        EXPECT_EQ(testFrames.calls, c.driverCalls) << "x" << c.framesPerBuffer;
        auto writes = scriptedWrites();
        ASSERT_EQ(writes.size(), c.units) << "x" << c.framesPerBuffer;
        for (size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(writes[i].header, state.playback.ring.slots[i % 10].header) << i;
        }
        EXPECT_EQ(state.playback.feeder.endReached.load(), c.ended ? 1 : 0);
        EXPECT_EQ(state.playback.device.outputDevice.load(), nullptr);
        EXPECT_EQ(scriptedOpenDevices(), 0u);
        EXPECT_EQ(scriptedQueuedBuffers(), 0u);
        // Buffers that came back from the device during the run leave no entry in the feeder's
        // queue.
        EXPECT_EQ(state.playback.feeder.queueRead.load(), state.playback.feeder.queueWrite.load());
        EXPECT_EQ(state.playback.device.prepared.load(), 1);
        TearDown();
    }
}

TEST_F(Benchmark, TimesAddUpAndReadTimingIsOnOnlyDuringTheRun)
{
    // The driver lambda captures nothing, so it can reach a local of the test only if that is
    // static. The value is set again below because a static keeps its value when the test is
    // repeated in one process.
    static bool timedWhileDecoding;
    timedWhileDecoding = true;
    system.stream = std::vector<uint8_t>(100 * 2048, 0);
    state.playback.feeder.frameDriver = [](DecoderInstance&) {
        timedWhileDecoding = timedWhileDecoding && state.input.source.benchmarkTiming != 0;
        readStreamWords(state.input, ringWords);
        return test::testFrameDriver(state);
    };
    prepareStereo();
    // A stop request set beforehand does not keep the run from decoding, and it is still set
    // afterwards.
    state.playback.feeder.stopRequested = 1;
    BenchmarkResult result{};
    uint32_t endOfDecoding = runBenchmark(&result);
    EXPECT_NE(endOfDecoding, 0u);
    EXPECT_TRUE(timedWhileDecoding);
    EXPECT_EQ(system.reads, 36);
    EXPECT_EQ(result.totalMs, result.readMs + result.decodeMs + result.writeMs);
    EXPECT_EQ(state.input.source.benchmarkTiming, 0);
    EXPECT_EQ(state.input.source.readTimeMs, 0u);
    EXPECT_EQ(state.playback.feeder.stopRequested.load(), 1) << "restored as it was";
}

TEST_F(Benchmark, RefusedWithoutPreparationOrWhileOutputRuns)
{
    BenchmarkResult untouched;
    // A known byte pattern shows that a refused run leaves the caller's result unwritten.
    std::memset(&untouched, 0xAB, sizeof(untouched));
    BenchmarkResult result = untouched;
    EXPECT_EQ(runBenchmark(&result), 0u) << "not prepared";
    EXPECT_EQ(std::memcmp(&result, &untouched, sizeof(result)), 0);

    prepareStereo();
    ASSERT_EQ(startOutput(), 1);
    EXPECT_EQ(runBenchmark(&result), 0u) << "output running";
    EXPECT_EQ(std::memcmp(&result, &untouched, sizeof(result)), 0);
    // The refused run leaves the device of the running output open. startOutput only schedules the
    // fills, so no frame has been decoded either.
    EXPECT_EQ(scriptedOpenDevices(), 1u);
    EXPECT_EQ(testFrames.calls, 0);
}

TEST_F(Benchmark, DeviceFailuresDecodeNothingAndCloseTheDevice)
{
    prepareStereo();
    for (ScriptedCall call : {ScriptedCall::open, ScriptedCall::prepare}) {
        failScriptedCall(call, MMSYSERR_ERROR, 1, call == ScriptedCall::prepare ? 5 : 0);
        BenchmarkResult result{};
        EXPECT_EQ(runBenchmark(&result), 0u);
        EXPECT_EQ(result.unitsDecoded, 0u);
        EXPECT_EQ(state.playback.device.outputDevice.load(), nullptr);
        EXPECT_EQ(scriptedOpenDevices(), 0u);
    }
    EXPECT_EQ(testFrames.calls, 0);
}

}  // namespace
}  // namespace velophon
