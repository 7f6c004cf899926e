// SPDX-License-Identifier: MIT
#include "playback/feeder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "boundary/library_state.h"
#include "platform/os_services.h"
#include "playback/buffer_fill.h"
#include "playback/device_output.h"
#include "playback/output_ring.h"
#include "playback_fixture.h"
#include "support/scripted_device.h"

namespace velophon {
namespace {

using namespace platform;
using test::PlaybackTest;
using test::testFrames;

// Output started and the ten first fills run through the system layer.
class Feeding : public PlaybackTest {
protected:
    // Drives the feeder, which keeps the output ring full: fillSlot decodes units into a slot, the
    // device callback queues a finished header, and serviceDoneQueue refills and writes it or
    // hands it to the system layer, which calls fillCallback later. These paths share the flags in
    // FeederState: fillRunning admits one fill at a time, stopRequested turns callbacks and fills
    // away, and endReached drops further buffers. Most tests call startAndFillRing first and then
    // move the scripted clock by hand, so each step happens at a known point. The last ones use
    // real threads to check that a stop waits.
    void startAndFillRing(int framesPerBuffer = 1)
    {
        state.playback.feeder.framesPerBuffer = framesPerBuffer;
        prepareStereo();
        ASSERT_EQ(startOutput(), 1);
        system.runScheduledFills();
    }

    // Plays one buffer of slotBytes bytes, then lets the feeder look at the queue.
    void playOneBuffer(DWORD slotBytes)
    {
        // The clock counts sample frames, and a 16-bit stereo frame has 4 bytes: 4608 / 4 = 1152.
        // Advancing it returns the buffer to the queue; nothing is refilled until the queue is
        // serviced.
        advanceScriptedClock(slotBytes / 4);
        serviceDoneQueue();
    }

    FeederState& feeder = state.playback.feeder;
};

TEST_F(Feeding, UnitsPerFillForLayersOneAndTwo)
{
    struct Case {
        int32_t layer;
        int32_t valuesPerFrame;
        int32_t framesPerBuffer;
        int32_t driverCalls;
        size_t bytes;
    };
    const Case cases[] = {
        {2, 2304, 1, 1, 4608},   // Layer II stereo: one frame a unit
        {2, 2304, 8, 8, 36864},  // the whole area
        {1, 768, 8, 24, 36864},  // Layer I: three frames a unit
        {1, 768, 1, 3, 4608},
        {3, 1152, 4, 4, 9216},  // Layer III at half rate: 576 two-channel samples a unit
    };
    for (const Case& c : cases) {
        testFrames.valuesPerCall = c.valuesPerFrame;
        testFrames.calls = 0;
        state.decode.frame.header.layer = c.layer;
        state.playback.feeder.framesPerBuffer = c.framesPerBuffer;
        EXPECT_EQ(fillSlot(slotArea(3)), 1);
        EXPECT_EQ(testFrames.calls, c.driverCalls) << "layer " << c.layer << " x" << c.framesPerBuffer;
        EXPECT_EQ(2 * static_cast<size_t>(state.synthesis.cursor.valuesWritten), c.bytes);
        EXPECT_EQ(state.synthesis.cursor.base, slotArea(3));
    }
}

// Calls 1 and 3 place nothing. The first unit takes calls 1 and 2, the second takes call 3 and
// stays empty, the third takes call 4, so three units leave two frames of values.
TEST_F(Feeding, FirstUnitCallsAgainUntilValuesArePlaced)
{
    // A frame skipped for want of main data places nothing: the first unit
    // asks for the next frame, a later unit is one frame shorter.
    static int call;
    call = 0;
    state.playback.feeder.frameDriver = [](DecoderInstance&) {
        ++call;
        PcmCursor& cursor = state.synthesis.cursor;
        if (call == 1 || call == 3) return int32_t{1};
        for (int i = 0; i < 2304; ++i) cursor.base[cursor.valuesWritten + i] = 1;
        cursor.valuesWritten += 2304;
        return int32_t{1};
    };
    state.playback.feeder.framesPerBuffer = 3;
    EXPECT_EQ(fillSlot(slotArea(0)), 1);
    EXPECT_EQ(call, 4);
    EXPECT_EQ(state.synthesis.cursor.valuesWritten, 2 * 2304);
}

TEST_F(Feeding, FillWithoutAFrameDriverPlacesNothing)
{
    state.playback.feeder.frameDriver = nullptr;
    // A leftover count must not survive: a fill resets it before finding that there is no driver,
    // otherwise the caller would take 77 old values for new ones.
    state.synthesis.cursor.valuesWritten = 77;
    EXPECT_EQ(fillSlot(slotArea(0)), 0);
    EXPECT_EQ(state.synthesis.cursor.valuesWritten, 0);
}

// The flag is looked at before the driver is called, so a fill after the end of the input decodes
// nothing.
TEST_F(Feeding, FillStopsAtTheEndOfStreamFlag)
{
    state.input.ring.endOfStream = 1;
    EXPECT_EQ(fillSlot(slotArea(0)), 0);
    EXPECT_EQ(testFrames.calls, 0);
}

TEST_F(Feeding, ReturnedBuffersAreRefilledAndWrittenAgain)
{
    startAndFillRing();
    ASSERT_EQ(scriptedWrites().size(), 10u);
    playOneBuffer(4608);
    playOneBuffer(4608);
    auto writes = scriptedWrites();
    ASSERT_EQ(writes.size(), 12u);
    EXPECT_EQ(writes[10].header, state.playback.ring.slots[0].header);
    EXPECT_EQ(writes[11].header, state.playback.ring.slots[1].header);
    // The eleventh fill holds the stream's eleventh frame.
    const int16_t* values = reinterpret_cast<const int16_t*>(writes[10].bytes.data());
    EXPECT_EQ(values[0], test::defaultPattern(10 * 2304));
    EXPECT_EQ(values[2303], test::defaultPattern(11 * 2304 - 1));
}

TEST_F(Feeding, StreamEndingInsideABufferWritesItsPartialLengthThenNothing)
{
    // Ten buffers of two frames use up 20 of the 21. The eleventh fill gets the last frame and
    // then meets the end, so its header is cut from 9216 to 4608 bytes and still written.
    testFrames.framesLeft = 21;
    startAndFillRing(2);
    ASSERT_EQ(writtenSizes(), std::vector<size_t>(10, 9216));
    playOneBuffer(9216);
    ASSERT_EQ(scriptedWrites().size(), 11u);
    EXPECT_EQ(scriptedWrites().back().bytes.size(), 4608u);
    EXPECT_EQ(state.playback.ring.slots[0].header->dwBufferLength, 4608u);
    EXPECT_EQ(feeder.endReached.load(), 1);
    // The remaining buffers come back after the end was reached. They are dropped, so the device
    // runs empty.
    playAllScripted();
    serviceDoneQueue();
    system.runScheduledFills();
    EXPECT_EQ(scriptedWrites().size(), 11u);
    EXPECT_EQ(scriptedQueuedBuffers(), 0u);
}

// The ten first fills use up the stream, so the refill of slot 0 places no values. Its length
// becomes 0 and it is not written.
TEST_F(Feeding, FillThatMeetsTheEndFirstIsNotWritten)
{
    testFrames.framesLeft = 10;
    startAndFillRing();
    playOneBuffer(4608);
    EXPECT_EQ(scriptedWrites().size(), 10u);
    EXPECT_EQ(state.playback.ring.slots[0].header->dwBufferLength, 0u);
    // The exact comparison means that neither the done nor the in-queue bit is left on the header.
    EXPECT_EQ(state.playback.ring.slots[0].header->dwFlags, WHDR_PREPARED);
    EXPECT_EQ(feeder.endReached.load(), 1);
    // The flag is given back on this path too; if it stayed set, no later fill could run.
    EXPECT_EQ(feeder.fillRunning.load(), 0);
}

TEST_F(Feeding, StopDropsEveryQueuedEntry)
{
    startAndFillRing();
    advanceScriptedClock(3 * 1152);
    // Three buffers are back and wait in the queue. The mask keeps the distance right across the
    // wrap of the 128 entries: with read at 126 and write at 1, (1 - 126) & 127 is 3.
    EXPECT_EQ((feeder.queueWrite - feeder.queueRead) & 127, 3);
    feeder.stopRequested = 1;
    serviceDoneQueue();
    EXPECT_EQ(feeder.queueRead.load(), feeder.queueWrite.load());
    // Entries dropped under a stop are gone for good, not filled after it.
    feeder.stopRequested = 0;
    serviceDoneQueue();
    EXPECT_EQ(scriptedWrites().size(), 10u);
    EXPECT_EQ(testFrames.calls, 10);
}

// A stop is checked on both sides: the device callback does not queue the buffer that came back,
// and a fill already scheduled returns without decoding.
TEST_F(Feeding, StoppedCallbackQueuesNothingAndScheduledFillDoesNothing)
{
    startAndFillRing();
    feeder.stopRequested = 1;
    advanceScriptedClock(1152);
    EXPECT_EQ(feeder.queueRead.load(), feeder.queueWrite.load());
    fillCallback(state.playback.ring.slots[0].header);
    EXPECT_EQ(testFrames.calls, 10);
    EXPECT_EQ(scriptedWrites().size(), 10u);
}

TEST_F(Feeding, ExpiredFillWindowOrDeferHandsTheBufferToTheSystemLayer)
{
    struct Case {
        const char* name;
        uint8_t forceDefer;
        int32_t shouldDefer;
        uint8_t windowEnabled;
        DWORD windowAge;
        bool handedOver;
    };
    const Case cases[] = {
        {"window 41 ms old", 0, 0, 1, 41, true},
        {"window ten minutes old", 0, 0, 1, 600000, true},
        {"old window no longer in force", 0, 0, 0, 600000, false},
        {"defer switch", 1, 0, 0, 0, true},
        {"system layer asks", 0, 1, 0, 0, true},
    };
    for (const Case& c : cases) {
        SetUp();
        startAndFillRing();
        feeder.forceDefer = c.forceDefer;
        system.shouldDefer = c.shouldDefer;
        feeder.deadlineEnabled = c.windowEnabled;
        // Tick counts are unsigned, so the subtraction also holds when the count is smaller than
        // the age and wraps round.
        feeder.deadlineStart = GetTickCount() - c.windowAge;
        playOneBuffer(4608);
        EXPECT_EQ(system.scheduledFills.size(), c.handedOver ? 1u : 0u) << c.name;
        EXPECT_EQ(scriptedWrites().size(), c.handedOver ? 10u : 11u) << c.name;
        if (c.handedOver) {
            EXPECT_EQ(system.scheduledFills.front().second, state.playback.ring.slots[0].header);
            // The switches are still as the case set them. They only decide whether the feeder
            // fills at once; a fill run by the system layer goes ahead regardless.
            system.runScheduledFills();
            EXPECT_EQ(scriptedWrites().size(), 11u) << c.name;
        }
        TearDown();
    }
}

// The window counts only while it is enabled: the same start time a second ago gives 1, then 0
// once the switch is off. forceDefer gives 1 without a window.
TEST_F(Feeding, FillDeadlinePassedFollowsTheSwitches)
{
    EXPECT_EQ(fillDeadlinePassed(), 0);
    feeder.deadlineEnabled = 1;
    feeder.deadlineStart = GetTickCount() - 1000;
    EXPECT_EQ(fillDeadlinePassed(), 1);
    feeder.deadlineEnabled = 0;
    EXPECT_EQ(fillDeadlinePassed(), 0);
    feeder.forceDefer = 1;
    EXPECT_EQ(fillDeadlinePassed(), 1);
}

TEST_F(Feeding, OnlyOneFillRunsAtATime)
{
    startAndFillRing();
    feeder.fillRunning = 1;  // a fill is running elsewhere
    // The feeder cannot take the flag and does not wait for it; it passes the buffer to the system
    // layer, so the buffer is not lost.
    playOneBuffer(4608);
    ASSERT_EQ(system.scheduledFills.size(), 1u);
    // The scheduled fill cannot take the flag either: it goes back to the schedule.
    auto [callback, header] = system.scheduledFills.front();
    // The entry is a copy and is taken off before the call, because the callback puts a new one
    // into the same list. The size of 1 below is that new entry.
    system.scheduledFills.pop_front();
    callback(header);
    EXPECT_EQ(system.scheduledFills.size(), 1u);
    EXPECT_EQ(testFrames.calls, 10);
    feeder.fillRunning = 0;
    system.runScheduledFills();
    EXPECT_EQ(scriptedWrites().size(), 11u);
    EXPECT_EQ(feeder.fillRunning.load(), 0);
}

TEST_F(Feeding, SlotStillOnTheDeviceIsNotRefilled)
{
    // Every slot is queued on the device: a second hand-over of slot 4
    // (a resume schedules every slot twice) must not overwrite it.
    startAndFillRing();
    std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(slotArea(4)),
                                reinterpret_cast<uint8_t*>(slotArea(4)) + 4608);
    fillCallback(state.playback.ring.slots[4].header);
    EXPECT_EQ(testFrames.calls, 10);
    EXPECT_EQ(scriptedWrites().size(), 10u);
    EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(slotArea(4)),
                                   reinterpret_cast<uint8_t*>(slotArea(4)) + 4608),
              before);
    // Turning the header away must not leave the flag set, or the following fills would be shut
    // out.
    EXPECT_EQ(feeder.fillRunning.load(), 0);
}

TEST_F(Feeding, EndedStreamDropsReturnedBuffers)
{
    startAndFillRing();
    // With the end reached, a returned buffer is taken from the queue and dropped: neither written
    // nor scheduled, and the feeder is not left marked busy.
    feeder.endReached = 1;
    playOneBuffer(4608);
    EXPECT_EQ(scriptedWrites().size(), 10u);
    EXPECT_TRUE(system.scheduledFills.empty());
    EXPECT_EQ(feeder.feederBusy.load(), 0);
}

TEST_F(Feeding, StopAndReleaseWaitForAFillRunningOnAnotherThread)
{
    for (bool release : {false, true}) {
        SetUp();
        startAndFillRing();
        // The flag is set before the thread exists, so stopOutput or releaseOutput is sure to find
        // a fill running.
        feeder.fillRunning = 1;  // a fillCallback runs on the system layer's thread
        std::atomic<bool> fillEnded{false};
        std::thread fill([&] {
            while (!feeder.stopRequested) std::this_thread::yield();
            // Set before fillRunning is cleared, so a stop that waited for the cleared flag is
            // bound to see it. The thread itself waits for the stop request and cannot finish
            // before the stop has begun.
            fillEnded = true;
            feeder.fillRunning = 0;
        });
        if (release) {
            releaseOutput();
        } else {
            stopOutput();
        }
        // Checked before the join; after it, fillEnded would be true even if the stop had not
        // waited.
        EXPECT_TRUE(fillEnded) << (release ? "releaseOutput" : "stopOutput") << " returned during the fill";
        fill.join();
        EXPECT_EQ(scriptedOpenDevices(), 0u);
        TearDown();
    }
}

// The feeder on its own thread, woken by the device through fillEvent: it
// keeps the ring playing, and a stop waits for it and leaves it idle.
TEST_F(Feeding, FeederThreadRefillsUntilStoppedAndEndsOnQuit)
{
    // An auto-reset event, not signalled at first. It has to exist before the thread starts, since
    // the feeder waits on it.
    state.boundary.fillEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(state.boundary.fillEvent, nullptr);
    state.boundary.feederHandle = CreateThread(nullptr, 10240, feederLoop, nullptr, 0, nullptr);
    ASSERT_NE(state.boundary.feederHandle, nullptr);

    startAndFillRing();
    // A write that never comes ends the wait after a minute instead of hanging the suite.
    bool allWritten = true;
    for (size_t played = 1; allWritten && played <= 25; ++played) {
        advanceScriptedClock(1152);
        // Each buffer is waited for before the next one is played, so the ring stays full and the
        // count is exact: 10 first writes and 25 refills make 35.
        allWritten = waitForScriptedWrites(10 + played, 60000);
    }
    EXPECT_TRUE(allWritten);
    EXPECT_EQ(stopOutput(), MMSYSERR_NOERROR);
    // stopOutput returns only when the feeder is idle, so these values can be read while its
    // thread still exists.
    EXPECT_EQ(feeder.feederBusy.load(), 0);
    EXPECT_EQ(feeder.queueRead.load(), feeder.queueWrite.load());
    EXPECT_EQ(scriptedWrites().size(), 35u);

    // The flag is set before the event, so the feeder finds it when it wakes up. Without the event
    // it would go on waiting.
    state.boundary.feederQuit = true;
    SetEvent(state.boundary.fillEvent);
    // The thread must have ended before its event is closed, as it may still be using it until
    // then.
    EXPECT_EQ(WaitForSingleObject(state.boundary.feederHandle, INFINITE), WAIT_OBJECT_0);
    CloseHandle(state.boundary.feederHandle);
    CloseHandle(state.boundary.fillEvent);
    state.boundary.feederHandle = nullptr;
    state.boundary.fillEvent = nullptr;
    // One driver call for each write: the stop led to no further decoding.
    EXPECT_EQ(testFrames.calls, 35);
}

}  // namespace
}  // namespace velophon
