// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <vector>

#include "boundary/library_entry.h"
#include "boundary/library_state.h"
#include "playback/echo.h"
#include "playback/output_ring.h"
#include "support/fake_system_layer.h"
#include "support/library_reset.h"
#include "support/scripted_device.h"
#include "support/test_streams.h"
#include "velophon.h"

namespace velophon {
namespace {

using namespace platform;
using test::FakeSystemLayer;

// Runs the playback exports against a scripted output device and a fake system layer, so that a
// test decides when buffers count as played and when the device clock moves. A test opens a silent
// stream, prepares it and starts it; the first fills are only scheduled, and run when the test
// asks the fake for them. Played buffers go back to the feeder thread, which is why tests wait for
// writes or poll. Results are read from the recorded opens and writes and from the library's
// shared state.
class PlaybackExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        restoreLoadState();
        fake = FakeSystemLayer{};
        fake.bind();
        installScriptedDevices({ScriptedDeviceSetup{}});
        libraryEntry(processAttach);
    }
    void TearDown() override
    {
        // Stopping closes a prepared stream through the fake layer, so the fake and the scripted
        // devices are removed only after the stop and the detach.
        StopStream();
        libraryEntry(processDetach);
        removeScriptedDevices();
        FakeSystemLayer::unbind();
    }

    void openStream(int frames, bool singleChannel = false)
    {
        fake.stream = test::silentLayer2Stream(frames, singleChannel);
        ASSERT_EQ(OpenStream("/music/test.mp2"), 7);
    }
    void prepareAndStart()
    {
        ASSERT_EQ(PreparePlayback(0), 1);
        ASSERT_EQ(StartPlayback(), 1);
        // Starting leaves the first fills scheduled; until they run, the device gets no buffers
        // from them.
        fake.runScheduledFills();
    }
    // Gives the format of the latest open that succeeded. Queries are passed over because they
    // open nothing. The static keeps the reference valid after the return, but the next call may
    // overwrite it, and with no successful open on record it still holds what an earlier call
    // left.
    const WAVEFORMATEX& lastOpenedFormat()
    {
        static WAVEFORMATEX format;
        for (const ScriptedOpenRecord& record : scriptedOpens()) {
            if (!(record.flags & WAVE_FORMAT_QUERY) && record.result == MMSYSERR_NOERROR)
                format = record.format;
        }
        return format;
    }
    unsigned deviceOpens() { return scriptedCallCount(ScriptedCall::open); }

    FakeSystemLayer fake;
};

TEST_F(PlaybackExports, StartedStreamPlaysToItsEnd)
{
    openStream(30);
    prepareAndStart();
    // Ten buffers of one frame were filled through the system layer's schedule.
    ASSERT_TRUE(waitForScriptedWrites(10, 5000));
    // Each played buffer comes back to the feeder thread, which refills and
    // writes it, until the stream ends.
    for (int polls = 0; !Control(VELOPHON_CMD_END_REACHED, 0); ++polls) {
        ASSERT_LT(polls, 100000) << "the stream never ended";
        // Marking the written buffers as played is what gives the feeder thread work; without it
        // the stream would never move on.
        playAllScripted();
        Sleep(1);
    }
    // The last, partial buffer is written just after the end is flagged.
    auto writtenBytes = [] {
        size_t total = 0;
        for (const ScriptedWriteRecord& write : scriptedWrites()) total += write.bytes.size();
        return total;
    };
    // 30 frames of 1152 samples for two channels at 2 bytes each make 138240 bytes. The wait is
    // bounded, so missing data fails at the check below.
    for (int polls = 0; writtenBytes() < 30u * 2304u * 2u && polls < 2000; ++polls) Sleep(1);
    playAllScripted();
    EXPECT_EQ(writtenBytes(), 30u * 2304u * 2u);
    EXPECT_EQ(Control(VELOPHON_CMD_OUTPUT_DRAINED, 0), 1);
}

TEST_F(PlaybackExports, SelectChannelsOnASingleChannelStreamOnlyStoresTheSelection)
{
    openStream(30, true);
    prepareAndStart();
    unsigned opens = deviceOpens();
    // The 0 and the unchanged number of opens say that the output was not rebuilt.
    EXPECT_EQ(SelectChannels(VELOPHON_CHANNELS_LEFT), 0);
    EXPECT_EQ(deviceOpens(), opens);
    EXPECT_EQ(state.synthesis.channelSelect.monoOutput.load(), 1);
    EXPECT_EQ(state.synthesis.channelSelect.selectedChannel.load(), 0);
    EXPECT_NE(Control(VELOPHON_CMD_OUTPUT_DEVICE, 0), 0);
}

TEST_F(PlaybackExports, SelectChannelsRebuildsTheOutputInTheNewFormat)
{
    openStream(60);
    prepareAndStart();
    EXPECT_EQ(lastOpenedFormat().nChannels, 2);
    // The 1 says that playback was started again after the rebuild; the same call on a paused
    // stream gives 0.
    EXPECT_EQ(SelectChannels(VELOPHON_CHANNELS_MIX), 1);
    EXPECT_EQ(lastOpenedFormat().nChannels, 1);
    // Codes other than 0, 1 and 3 select stereo.
    EXPECT_EQ(SelectChannels(5), 1);
    EXPECT_EQ(lastOpenedFormat().nChannels, 2);
}

TEST_F(PlaybackExports, RateModeMinusOneRebuildsAtFullRateAndZeroThenReturnsAtOnce)
{
    // Mode 1 halves the rate, so the 44100 Hz stream opens the device at 22050.
    SetRateMode(1);
    openStream(60);
    prepareAndStart();
    EXPECT_EQ(lastOpenedFormat().nSamplesPerSec, 22050u);
    unsigned opens = deviceOpens();
    SetRateMode(-1);
    EXPECT_EQ(lastOpenedFormat().nSamplesPerSec, 44100u);
    EXPECT_GT(deviceOpens(), opens);
    opens = deviceOpens();
    // -1 has already brought back the full rate, so 0 changes nothing and opens no device.
    EXPECT_EQ(SetRateMode(0), 0);
    EXPECT_EQ(deviceOpens(), opens);
}

TEST_F(PlaybackExports, EveryNewHalfRateValueRebuilds)
{
    openStream(60);
    prepareAndStart();
    SetRateMode(1);
    EXPECT_EQ(lastOpenedFormat().nSamplesPerSec, 22050u);
    unsigned opens = deviceOpens();
    // Mode 2 gives the same 22050 Hz as mode 1, yet the device is opened again: the mode's value
    // is compared, not the rate that comes of it.
    SetRateMode(2);
    EXPECT_GT(deviceOpens(), opens);
    EXPECT_EQ(lastOpenedFormat().nSamplesPerSec, 22050u);
}

TEST_F(PlaybackExports, RateModeBeforePrepareTakesEffectAtPrepare)
{
    openStream(10);
    EXPECT_EQ(SetRateMode(1), 1);
    prepareAndStart();
    EXPECT_EQ(lastOpenedFormat().nSamplesPerSec, 22050u);
    // The buffers hold half-rate frames: 576 samples of two channels each.
    ASSERT_TRUE(waitForScriptedWrites(1, 5000));
    // Halving the rate halves a frame's 1152 samples to 576, so one buffer is 576 * 2 * 2 = 2304
    // bytes.
    EXPECT_EQ(scriptedWrites().front().bytes.size(), 576u * 2u * 2u);
}

TEST_F(PlaybackExports, SelectChannelsWhilePausedRebuildsWithoutRestarting)
{
    openStream(60);
    prepareAndStart();
    EXPECT_EQ(PausePlayback(1), 0);
    EXPECT_EQ(Control(VELOPHON_CMD_OUTPUT_DEVICE, 0), 0);
    // Pausing has closed the device, and the new selection must not open it. The one-channel
    // format shows only after playback resumes.
    EXPECT_EQ(SelectChannels(VELOPHON_CHANNELS_RIGHT), 0);
    EXPECT_EQ(Control(VELOPHON_CMD_OUTPUT_DEVICE, 0), 0);
    EXPECT_EQ(PausePlayback(0), 1);
    fake.runScheduledFills();
    EXPECT_EQ(lastOpenedFormat().nChannels, 1);
}

TEST_F(PlaybackExports, StopStreamBeforePrepareLeavesTheStreamOpen)
{
    openStream(5);
    // A stop before the prepare does nothing, so the stream can still be prepared; the stop after
    // it closes the stream once.
    EXPECT_EQ(StopStream(), 0);
    EXPECT_EQ(fake.closes, 0);
    EXPECT_EQ(PreparePlayback(0), 1);
    EXPECT_EQ(StopStream(), 0);
    EXPECT_EQ(fake.closes, 1);
    // Stopped, the stream is no longer prepared: there is nothing to start.
    EXPECT_EQ(StartPlayback(), 0);
    EXPECT_EQ(deviceOpens(), 0u);
}

TEST_F(PlaybackExports, RestartOfAnAttachedStreamSkipsWhatIsQueuedAboveTheThreshold)
{
    fake.stream = test::silentLayer2Stream(80, false);
    AttachStream(0);
    ASSERT_EQ(PreparePlayback(0), 1);
    fake.queuedAmount = 10000;
    // Each read takes 2048 off the queued amount. The restart reads on while the amount is above
    // the drain threshold, 4096 after a reset.
    fake.queuedAmountStep = 2048;
    int readsBefore = fake.reads;
    RestartPlayback();
    EXPECT_EQ(fake.reads - readsBefore, 3);  // 10000 -> 7952 -> 5904 -> 3856
    EXPECT_LE(fake.queuedAmount, 4096u);
}

TEST_F(PlaybackExports, PrepareFailsWithoutACapableDevice)
{
    // The device offers only 8-bit stereo at 44.1 and 22.05 kHz, which cannot take the 16-bit
    // output.
    installScriptedDevices({ScriptedDeviceSetup{"8 bit", WAVE_FORMAT_4S08 | WAVE_FORMAT_2S08}});
    openStream(5);
    EXPECT_EQ(PreparePlayback(0), 0);
    EXPECT_EQ(StartPlayback(), 0);
    EXPECT_EQ(FindOutputDevice(), 0);
}

TEST_F(PlaybackExports, SecondPrepareReleasesTheFirstHeaders)
{
    openStream(5);
    ASSERT_EQ(PreparePlayback(0), 1);
    WAVEHDR* first = state.playback.ring.slots[0].header;
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(PreparePlayback(0), 1);
    // The new address is not compared with the first, since the allocator may hand out the same
    // block again.
    EXPECT_NE(state.playback.ring.slots[0].header, nullptr);
}

TEST_F(PlaybackExports, VolumeWithoutAnOpenDeviceUsesATemporaryOne)
{
    openStream(5);
    uint32_t before = GetVolume();
    // 0x80008000 is what the call returns when there is no device to ask, as the second half
    // shows.
    EXPECT_NE(before, 0x80008000u);
    EXPECT_EQ(Control(VELOPHON_CMD_OUTPUT_DEVICE, 0), 0);
    installScriptedDevices({});
    EXPECT_EQ(GetVolume(), 0x80008000u);
    // With no device at all, the volume asked for is still returned.
    EXPECT_EQ(SetVolume(0x12345678u), 0x12345678u);
}

TEST_F(PlaybackExports, PositionIsZeroWithoutADeviceAndCountsPlayedBytes)
{
    openStream(30);
    EXPECT_EQ(GetPlayPosition(), 0u);
    prepareAndStart();
    ASSERT_TRUE(waitForScriptedWrites(10, 5000));
    // The scripted clock counts samples per channel: 1152 of them at 4 bytes a stereo pair are
    // 4608 bytes.
    advanceScriptedClock(1152);
    EXPECT_EQ(GetPlayPosition(), 1152u * 4u);
}

}  // namespace
}  // namespace velophon

namespace velophon {
namespace {

TEST_F(PlaybackExports, ChannelChangeAfterTheEndFindsTheEndAgain)
{
    openStream(12);
    prepareAndStart();
    for (int polls = 0; !Control(VELOPHON_CMD_END_REACHED, 0); ++polls) {
        ASSERT_LT(polls, 100000) << "the stream never ended";
        playAllScripted();
        fake.runScheduledFills();
        Sleep(1);
    }
    // The input ring must be dry here, or the fills after the channel change would find data and
    // not meet the end directly.
    ASSERT_EQ(state.input.ring.validWords, 0);
    // The rebuild clears the end flags; the fills it hands over must meet the
    // end again instead of searching a dry ring for ever.
    SelectChannels(VELOPHON_CHANNELS_LEFT);
    // The fills run on another thread so that one which never returns becomes a failure after 20
    // seconds instead of a hang.
    std::future<int> fills = std::async(std::launch::async, [this] { return fake.runScheduledFills(); });
    const bool returned = fills.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!returned) state.input.ring.endOfStream.store(1);  // lets the stuck search give up
    // The thread is joined before the assertion, which leaves the test on failure while the thread
    // still uses the fixture.
    fills.get();
    ASSERT_TRUE(returned) << "a fill never returned";
    EXPECT_EQ(Control(VELOPHON_CMD_END_REACHED, 0), 1);
}

}  // namespace
}  // namespace velophon

namespace velophon {
namespace {

TEST_F(PlaybackExports, StartCommandWithTheDeviceOpenKeepsIt)
{
    openStream(30);
    prepareAndStart();
    intptr_t device = Control(VELOPHON_CMD_OUTPUT_DEVICE, 0);
    unsigned opens = deviceOpens();
    // The output already runs, so the command reports 1 and keeps the same handle.
    EXPECT_EQ(Control(VELOPHON_CMD_START_OUTPUT, 0), 1);
    EXPECT_EQ(deviceOpens(), opens);
    EXPECT_EQ(Control(VELOPHON_CMD_OUTPUT_DEVICE, 0), device);
}

TEST_F(PlaybackExports, EchoDelayWhilePlayingClearsTheHistoryAtTheNextUnit)
{
    openStream(30);
    prepareAndStart();
    // A sample is planted and the history marked as written, so that a clear can be seen.
    state.playback.echo.echoHistory[0][0] = 1234;
    state.playback.echo.historyWritten = true;
    Control(VELOPHON_CMD_ECHO_DELAY, 2);
    // The decoding thread owns the history while output runs.
    EXPECT_EQ(state.playback.echo.echoHistory[0][0], 1234);
    EXPECT_TRUE(state.playback.echo.clearPending.load());
    // Once output has stopped, this thread can store a unit itself without sharing the history
    // with the decoding thread.
    StopOutput();
    int16_t unit[4] = {2, 2, 2, 2};
    // The first unit stored carries out the pending clear. Its own samples are 2, so the 0 in the
    // first entry comes from the clear and not from the unit.
    echoStore(unit, 4);
    EXPECT_FALSE(state.playback.echo.clearPending.load());
    EXPECT_EQ(state.playback.echo.echoHistory[0][0], 0);
}

}  // namespace
}  // namespace velophon
