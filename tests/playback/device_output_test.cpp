// SPDX-License-Identifier: MIT
#include "playback/device_output.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/test_hooks.h"
#include "playback/feeder.h"
#include "playback/output_ring.h"
#include "playback_fixture.h"
#include "support/library_reset.h"
#include "support/scripted_device.h"

namespace velophon {
namespace {

using namespace platform;
using test::PlaybackTest;
using test::testFrames;

using DeviceQueries = PlaybackTest;

// Checks the device side of playback on scripted devices: capability queries, the output format
// with its WAV header, the ring's headers, start and stop, and position queries. The order behind
// most tests is prepareStereo, then startOutput, which opens the device and schedules ten fills,
// then runScheduledFills, which writes the buffers. From there advanceScriptedClock plays them and
// stopOutput or releaseOutput ends the output. The tests share the global library state and the
// scripted device list, so each test or table case sets up what it needs.
ScriptedDeviceSetup deviceWith(DWORD formats, bool capsFail = false)
{
    ScriptedDeviceSetup script;
    script.formats = formats;
    script.capsFail = capsFail;
    return script;
}

// findCapableDevice answers yes or no, not which device. A device whose capability query fails is
// passed over, whatever formats it was given, and the search goes on to the next one. 16-bit
// output at 11.025 kHz alone does not count, nor do 8-bit formats, and an empty device list gives
// 0.
TEST_F(DeviceQueries, FindsSixteenBitOutputOnTheSecondDevice)
{
    struct Case {
        std::vector<ScriptedDeviceSetup> devices;
        int32_t expected;
    };
    const Case cases[] = {
        {{deviceWith(WAVE_FORMAT_4S08 | WAVE_FORMAT_2M08), deviceWith(WAVE_FORMAT_4S16)}, 1},
        {{deviceWith(WAVE_FORMAT_4S16, true), deviceWith(WAVE_FORMAT_2M16)}, 1},
        {{deviceWith(WAVE_FORMAT_4S16, true)}, 0},
        {{deviceWith(WAVE_FORMAT_1S16 | WAVE_FORMAT_1M16 | WAVE_FORMAT_4S08)}, 0},
        {{}, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        installScriptedDevices(cases[i].devices);
        EXPECT_EQ(findCapableDevice(), cases[i].expected) << "case " << i;
    }
}

TEST_F(DeviceQueries, RateAndChannelSupportByRate)
{
    struct Case {
        std::vector<ScriptedDeviceSetup> devices;
        int32_t rate;
        int32_t rateSupport;
        int32_t channelSupport;
    };
    // These are the twelve classic format bits: 11.025, 22.05 and 44.1 kHz, mono and stereo, 8 and
    // 16 bits. The first three cases still give 0, so only 22050 and 44100 are looked up, even if
    // a device reports 11025.
    const DWORD everything = 0xFFF;
    const Case cases[] = {
        {{deviceWith(everything)}, 11025, 0, 0},
        {{deviceWith(everything)}, 48000, 0, 0},
        {{deviceWith(everything)}, 32000, 0, 0},
        {{deviceWith(WAVE_FORMAT_2M16)}, 22050, 1, 1},
        {{deviceWith(WAVE_FORMAT_2M16)}, 44100, 0, 0},
        {{deviceWith(WAVE_FORMAT_2S16)}, 22050, 1, 2},
        {{deviceWith(WAVE_FORMAT_4M16)}, 44100, 1, 1},
        // The first device with either bit decides the channels.
        {{deviceWith(WAVE_FORMAT_4M16), deviceWith(WAVE_FORMAT_4S16)}, 44100, 1, 1},
        {{deviceWith(WAVE_FORMAT_2S16), deviceWith(WAVE_FORMAT_4S16)}, 44100, 1, 2},
        {{deviceWith(WAVE_FORMAT_4S16, true), deviceWith(WAVE_FORMAT_4M16)}, 44100, 1, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        installScriptedDevices(cases[i].devices);
        // Rate support is 0 or 1, while channel support is a count: 2 if the deciding device has
        // the 16-bit stereo bit of that rate, 1 if it has only the mono bit, 0 if no device has
        // either. With 2S16 on the first device and 4S16 on the second, 44100 gives 1 and 2, since
        // the first device has no bit for that rate.
        EXPECT_EQ(deviceRateSupport(cases[i].rate), cases[i].rateSupport) << "case " << i;
        EXPECT_EQ(deviceChannelSupport(cases[i].rate), cases[i].channelSupport) << "case " << i;
    }
}

using OutputFormat = PlaybackTest;

// Reads a little-endian field of the WAV header byte by byte, so neither alignment nor the byte
// order of the machine matters. For 22050 the bytes 0x22 0x56 0 0 give 0x22 + (0x56 << 8) = 34 +
// 22016.
uint32_t headerField(int offset, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint32_t{state.playback.capture.wavHeader[offset + i]} << (8 * i);
    return value;
}

TEST_F(OutputFormat, MonoAt22050KeepsFormatAndWaveHeaderInStep)
{
    // The first argument 0 selects one channel. The derived fields follow from it: 1 channel of 16
    // bits makes a block of 2 bytes, and 22050 * 2 = 44100 bytes a second.
    setOutputFormat(0, 22050, 36864);
    const WAVEFORMATEX& format = state.playback.device.waveFormat;
    EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format.nChannels, 1);
    EXPECT_EQ(format.nSamplesPerSec, 22050u);
    EXPECT_EQ(format.nAvgBytesPerSec, 44100u);
    EXPECT_EQ(format.nBlockAlign, 2);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(headerField(22, 2), 1u);
    EXPECT_EQ(headerField(24, 4), 22050u);
    EXPECT_EQ(headerField(28, 4), 44100u);
    EXPECT_EQ(headerField(32, 2), 2u);
    EXPECT_EQ(headerField(34, 2), 16u);
    EXPECT_EQ(headerField(40, 4), 36864u);
    // The RIFF size counts what follows its own field: the 36 header bytes left plus the data, 36
    // + 36864 = 36900.
    EXPECT_EQ(headerField(4, 4), 36900u);
}

using OutputRingHeaders = PlaybackTest;

// Each of the ten headers is a global allocation of its own, while the sample areas lie one after
// the other, 36864 bytes apart. That is room for 8 units of 4608 bytes, the largest fill.
TEST_F(OutputRingHeaders, AreasAreContiguousAndHeadersPointAtThem)
{
    ASSERT_EQ(allocateHeaders(), 1);
    EXPECT_EQ(liveGlobalAllocations(), 10u);
    for (int k = 0; k < outputSlotCount; ++k) {
        const WAVEHDR* header = state.playback.ring.slots[k].header;
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(reinterpret_cast<const char*>(slotArea(k)) - reinterpret_cast<const char*>(slotArea(0)),
                  36864 * k);
        EXPECT_EQ(header->lpData, reinterpret_cast<const char*>(slotArea(k)));
        EXPECT_EQ(header->dwBufferLength, slotLength);
        EXPECT_EQ(header->dwFlags, 0u);
        EXPECT_EQ(header->dwUser, 0u);
        EXPECT_EQ(header->lpNext, nullptr);
    }
    // Checking the first area is enough: 36864 is a multiple of 16, so the other areas have the
    // same alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(slotArea(0)) % 16, 0u);
}

// Allocation is all or nothing. When one header cannot be had, those already allocated are freed
// and their slots set to null, so no slot is left pointing at freed memory.
TEST_F(OutputRingHeaders, FailedAllocationFreesEverythingAllocated)
{
    failGlobalAllocAfter(4);
    EXPECT_EQ(allocateHeaders(), 0);
    clearGlobalAllocFailure();
    EXPECT_EQ(liveGlobalAllocations(), 0u);
    for (const OutputSlot& slot : state.playback.ring.slots) EXPECT_EQ(slot.header, nullptr);
}

TEST_F(OutputRingHeaders, SecondAllocationReplacesTheFirstSet)
{
    ASSERT_EQ(allocateHeaders(), 1);
    ASSERT_EQ(allocateHeaders(), 1);
    // A first set that was not freed would show here as 20 live allocations.
    EXPECT_EQ(liveGlobalAllocations(), 10u);
    freeHeaders();
    EXPECT_EQ(liveGlobalAllocations(), 0u);
}

using StartStop = PlaybackTest;

// startOutput decodes nothing itself. It prepares the headers and hands each one to the system
// layer with fillCallback, in slot order; the buffers are filled and written when those scheduled
// calls run.
TEST_F(StartStop, StartHandsEverySlotToTheSystemLayerInOrder)
{
    prepareStereo();
    ASSERT_EQ(startOutput(), 1);
    EXPECT_NE(state.playback.device.outputDevice.load(), nullptr);
    EXPECT_EQ(system.notifications, (std::vector<int32_t>{10, 10}));
    ASSERT_EQ(system.scheduledFills.size(), 10u);
    for (int k = 0; k < outputSlotCount; ++k) {
        EXPECT_EQ(system.scheduledFills[k].first, &fillCallback);
        EXPECT_EQ(system.scheduledFills[k].second, state.playback.ring.slots[k].header);
        EXPECT_EQ(state.playback.ring.slots[k].header->dwFlags & WHDR_PREPARED, WHDR_PREPARED);
    }
    auto opens = scriptedOpens();
    ASSERT_EQ(opens.size(), 2u);
    // The first open only asks whether the format is supported and yields no device. The second
    // one opens the wave mapper with a callback function, through which finished buffers are
    // reported.
    EXPECT_EQ(opens[0].flags & WAVE_FORMAT_QUERY, WAVE_FORMAT_QUERY);
    EXPECT_EQ(opens[1].deviceId, WAVE_MAPPER);
    EXPECT_EQ(opens[1].flags & CALLBACK_FUNCTION, CALLBACK_FUNCTION);
}

TEST_F(StartStop, StartFailuresLeaveTheDeviceClosed)
{
    EXPECT_EQ(startOutput(), 0) << "not prepared";
    // The check for preparation comes before the system layer is told anything.
    EXPECT_TRUE(system.notifications.empty());

    prepareStereo();
    // Query, open and header preparation all come before the scheduling, so a failure in any of
    // them must leave no fill scheduled and no device open. The loop goes on with the same
    // prepared state after each failed start.
    for (ScriptedCall call : {ScriptedCall::query, ScriptedCall::open, ScriptedCall::prepare}) {
        system.scheduledFills.clear();
        failScriptedCall(call, MMSYSERR_ERROR, 1, call == ScriptedCall::prepare ? 3 : 0);
        EXPECT_EQ(startOutput(), 0);
        EXPECT_EQ(state.playback.device.outputDevice.load(), nullptr);
        EXPECT_EQ(scriptedOpenDevices(), 0u);
        EXPECT_TRUE(system.scheduledFills.empty());
    }
}

TEST_F(StartStop, StopClosesTheDeviceKeepsTheHeadersAndIgnoresReturnedBuffers)
{
    prepareStereo();
    ASSERT_EQ(startOutput(), 1);
    // Ten buffers are now on the device. They come back while the stop is in progress, and the
    // empty queue below shows that they are not kept for refilling.
    system.runScheduledFills();
    ASSERT_EQ(scriptedWrites().size(), 10u);
    EXPECT_EQ(stopOutput(), MMSYSERR_NOERROR);
    EXPECT_EQ(state.playback.device.outputDevice.load(), nullptr);
    EXPECT_EQ(scriptedOpenDevices(), 0u);
    // The stop request is raised during the stop and lowered before it returns; otherwise fills
    // after the next start would do nothing.
    EXPECT_EQ(state.playback.feeder.stopRequested.load(), 0);
    EXPECT_EQ(state.playback.feeder.queueRead.load(), state.playback.feeder.queueWrite.load());
    EXPECT_NE(state.playback.ring.slots[0].header, nullptr);
    // Output can start again on the same headers.
    EXPECT_EQ(startOutput(), 1);
}

TEST_F(StartStop, WriteWithoutDeviceWritesNothing)
{
    prepareStereo();
    // 0 is also MMSYSERR_NOERROR, so the return value does not tell a missing device from a
    // successful write. The list of writes does.
    EXPECT_EQ(writeSlot(state.playback.ring.slots[0].header), 0u);
    EXPECT_TRUE(scriptedWrites().empty());
    EXPECT_EQ(stopOutput(), 0u);
}

// Releasing includes the stop: buffers are still on the device here, and it is closed as well as
// the headers freed. With prepared back at 0, output has to be prepared again before a start.
TEST_F(StartStop, ReleaseFreesTheHeadersAndClearsPrepared)
{
    prepareStereo();
    ASSERT_EQ(startOutput(), 1);
    system.runScheduledFills();
    releaseOutput();
    EXPECT_EQ(liveGlobalAllocations(), 0u);
    EXPECT_EQ(scriptedOpenDevices(), 0u);
    EXPECT_EQ(state.playback.device.prepared.load(), 0);
}

using PositionQueries = PlaybackTest;

// The position in sample frames is divided by the frames of a slot; the quotient gives the slot,
// going round after ten, and the rest gives the frame. Stereo 2500 = 2 * 1152 + 196, so slot 2,
// values 392 and 393. Within the last frames of a slot the index is held at 8 before the end: 1151
// becomes 1144, and mono 2303 becomes 2296. Mono returns its one value twice.
TEST_F(PositionQueries, SamplePairOfTheSlotAndFrameBeingHeard)
{
    struct Case {
        int twoChannels;
        DWORD played;
        int slot;
        int firstValue;
        int secondValue;
    };
    // Every slot holds 4608 bytes: 1152 frames in stereo, 2304 in mono.
    const Case cases[] = {
        {1, 2500, 2, 2 * 196, 2 * 196 + 1},
        {1, 1151, 0, 2 * 1144, 2 * 1144 + 1},
        {1, 1152 * 10 + 5, 0, 2 * 5, 2 * 5 + 1},
        {0, 2500, 1, 196, 196},
        {0, 2303, 0, 2296, 2296},
    };
    for (const Case& c : cases) {
        restoreLoadState();
        installScriptedDevices({ScriptedDeviceSetup{}});
        setOutputFormat(c.twoChannels, 44100, slotLength);
        ASSERT_EQ(allocateHeaders(), 1);
        ASSERT_EQ(openOutputDevice(), 1);
        ASSERT_EQ(prepareHeaders(), 1);
        const DWORD framesPerSlot = c.twoChannels ? 1152 : 2304;
        for (int k = 0; k < outputSlotCount; ++k) {
            // The samples name their own place: slot 2, index 392 holds 6392. Indices stay below
            // 3000, so slots do not overlap, and the largest value, 9 * 3000 + 2303 = 29303, fits
            // in 16 bits.
            for (int i = 0; i < 2304; ++i) slotArea(k)[i] = static_cast<int16_t>(k * 3000 + i);
            setSlotLength(state.playback.ring.slots[k].header, 4608);
            ASSERT_EQ(writeSlot(state.playback.ring.slots[k].header), MMSYSERR_NOERROR);
        }
        DWORD ringFrames = framesPerSlot * outputSlotCount;
        // The whole ring is played first, because a header must be back from the device before it
        // can be written again.
        if (c.played > ringFrames) {
            // Round the ring once more: slot 0 is written again after it played.
            advanceScriptedClock(ringFrames);
            ASSERT_EQ(writeSlot(state.playback.ring.slots[0].header), MMSYSERR_NOERROR);
            advanceScriptedClock(c.played - ringFrames);
        } else {
            advanceScriptedClock(c.played);
        }
        ASSERT_EQ(scriptedPlayedSamples(), c.played);
        int32_t pair[2] = {-1, -1};
        currentSamplePair(pair);
        EXPECT_EQ(pair[0], c.slot * 3000 + c.firstValue) << "played " << c.played;
        EXPECT_EQ(pair[1], c.slot * 3000 + c.secondValue) << "played " << c.played;
        // This case opened its output step by step without prepareStereo, so the flag is set by
        // hand before the release.
        state.playback.device.prepared = 1;
        releaseOutput();
    }
}

TEST_F(PositionQueries, SamplePairIsZeroWithoutDeviceOrLength)
{
    prepareStereo();
    int32_t pair[2] = {-1, -1};
    currentSamplePair(pair);
    EXPECT_EQ(pair[0], 0);
    EXPECT_EQ(pair[1], 0);
    ASSERT_EQ(openOutputDevice(), 1);
    // 2 bytes are less than one stereo frame of 4, so the slot holds no whole frame to divide the
    // position by.
    setSlotLength(state.playback.ring.slots[0].header, 2);
    pair[0] = pair[1] = -1;
    currentSamplePair(pair);
    EXPECT_EQ(pair[0], 0);
    EXPECT_EQ(pair[1], 0);
}

// outputDrained compares the device position with the one it saw last, so it reports drained
// before playback has moved and 0 once the clock has advanced.
TEST_F(PositionQueries, DrainedRightAfterStartStillPlayingThenDrained)
{
    EXPECT_EQ(outputDrained(), 1) << "no device";
    prepareStereo();
    ASSERT_EQ(startOutput(), 1);
    EXPECT_EQ(outputDrained(), 1) << "position 0 equals the last position seen";
    testFrames.framesLeft = 12;
    system.runScheduledFills();
    ASSERT_EQ(scriptedWrites().size(), 10u);
    advanceScriptedClock(1152);
    EXPECT_EQ(outputDrained(), 0);
    // Two more buffers are filled, then the stream ends: every later buffer is dropped.
    while (scriptedQueuedBuffers() > 0) {
        // The order matters: the clock returns a buffer to the queue, the feeder then refills or
        // drops it, and fills handed to the system layer run last.
        advanceScriptedClock(1152);
        serviceDoneQueue();
        system.runScheduledFills();
    }
    EXPECT_EQ(scriptedWrites().size(), 12u);
    EXPECT_EQ(state.playback.feeder.endReached.load(), 1);
    EXPECT_EQ(outputDrained(), 1);
    // The remembered position goes back to 0 with the drained answer.
    EXPECT_EQ(state.playback.device.lastPositionMs, 0u);
}

}  // namespace
}  // namespace velophon
