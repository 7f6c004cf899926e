// SPDX-License-Identifier: MIT
// What must hold once playback is stopped, whatever the system layer still
// has queued: a fill scheduled before StopStream or StopOutput and run after
// it neither decodes (it would take frames from the next stream, or decode
// beside the host's thread) nor touches the released wave headers.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "boundary/library_entry.h"
#include "boundary/library_state.h"
#include "scripted_library.h"
#include "support/fake_system_layer.h"
#include "support/scripted_device.h"
#include "support/test_streams.h"
#include "velophon.h"

namespace velophon {
namespace {

using test::FakeSystemLayer;

class StoppedPlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::loadLibraryOnScriptedDevice(fake, 200);
        ASSERT_EQ(OpenStream("/music/stopped.mp2"), 7);
        ASSERT_EQ(PreparePlayback(0), 1);
        // The ten fills of the start stay queued in the fake until run.
        ASSERT_EQ(StartPlayback(), 1);
        ASSERT_EQ(fake.pendingFills(), 10u);
    }
    void TearDown() override { test::unloadLibraryOnScriptedDevice(); }

    FakeSystemLayer fake;
};

TEST_F(StoppedPlayback, FillsQueuedBeforeStopStreamDecodeNothing)
{
    StopStream();
    const size_t position = fake.readPosition;
    fake.runScheduledFills();
    EXPECT_EQ(fake.readPosition, position) << "a fill scheduled before the stop read the stream after it";
    EXPECT_EQ(Control(VELOPHON_CMD_END_REACHED, 0), 0);
}

TEST_F(StoppedPlayback, FillsQueuedBeforeStopOutputDecodeNothing)
{
    StopOutput();
    const size_t position = fake.readPosition;
    fake.runScheduledFills();
    EXPECT_EQ(fake.readPosition, position) << "a fill scheduled before the stop read the stream after it";
    EXPECT_EQ(platform::scriptedCallCount(platform::ScriptedCall::write), 0u);
}

}  // namespace
}  // namespace velophon
