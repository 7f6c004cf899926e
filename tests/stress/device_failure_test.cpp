// SPDX-License-Identifier: MIT
// A device that starts refusing buffers mid-play: the library stops decoding
// for it, says why through the failure text, and raises the end so that a
// host polling for the end and the drain finishes instead of waiting for
// ever. The next playback on a device that opens starts clean.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "scripted_library.h"
#include "support/fake_system_layer.h"
#include "support/scripted_device.h"
#include "velophon.h"

namespace velophon {
namespace {

using test::FakeSystemLayer;

constexpr unsigned writesBeforeFailure = 3;

class DeviceFailingMidPlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::loadLibraryOnScriptedDevice(fake, 200);
        ASSERT_EQ(OpenStream("/music/failing-device.mp2"), 7);
        ASSERT_EQ(PreparePlayback(0), 1);
        platform::failScriptedCall(platform::ScriptedCall::write, platform::MMSYSERR_ERROR, 1000,
                                   writesBeforeFailure);
        ASSERT_EQ(StartPlayback(), 1);
        // The ten fills of the start: the first buffers reach the device, then
        // it refuses one.
        fake.runScheduledFills();
    }
    void TearDown() override { test::unloadLibraryOnScriptedDevice(); }

    static const char* failureText()
    {
        return reinterpret_cast<const char*>(Control(VELOPHON_CMD_DEVICE_FAILURE, 0));
    }

    FakeSystemLayer fake;
};

TEST_F(DeviceFailingMidPlay, StopsFeedingAndEndsTheHostsPolls)
{
    EXPECT_EQ(platform::scriptedWrites().size(), writesBeforeFailure);
    // One refused write, then the fills left stop before the device.
    EXPECT_EQ(platform::scriptedCallCount(platform::ScriptedCall::write), writesBeforeFailure + 1);
    const char* why = failureText();
    ASSERT_NE(why, nullptr) << "the refused buffer was not reported";
    EXPECT_FALSE(std::string(why).empty());
    EXPECT_EQ(Control(VELOPHON_CMD_END_REACHED, 0), 1);

    // What the device took plays out; nothing more is decoded or written.
    const size_t readAfterFailure = fake.readPosition;
    platform::playAllScripted();
    fake.runScheduledFills();
    EXPECT_EQ(fake.readPosition, readAfterFailure) << "the library went on decoding for a failed device";
    EXPECT_EQ(platform::scriptedCallCount(platform::ScriptedCall::write), writesBeforeFailure + 1);
    EXPECT_EQ(platform::scriptedQueuedBuffers(), 0u);

    // The host's polls end: the end is raised and the device is drained.
    bool drained = false;
    for (int poll = 0; poll < 3 && !drained; ++poll) drained = Control(VELOPHON_CMD_OUTPUT_DRAINED, 0) != 0;
    EXPECT_TRUE(drained) << "a host waiting for the drain would wait for ever";
    EXPECT_EQ(Control(VELOPHON_CMD_END_REACHED, 0), 1);
}

TEST_F(DeviceFailingMidPlay, TheNextPlaybackStartsClean)
{
    ASSERT_NE(failureText(), nullptr);
    StopOutput();
    platform::failScriptedCall(platform::ScriptedCall::write, platform::MMSYSERR_ERROR, 0, 0);
    ASSERT_EQ(PreparePlayback(0), 1);
    ASSERT_EQ(StartPlayback(), 1);
    EXPECT_EQ(failureText(), nullptr) << "a device that opened still reads as failed";
    fake.runScheduledFills();
    EXPECT_EQ(platform::scriptedWrites().size(), writesBeforeFailure + 10);
    EXPECT_EQ(failureText(), nullptr);
}

}  // namespace
}  // namespace velophon
