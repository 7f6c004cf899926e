// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "boundary/library_entry.h"
#include "boundary/library_state.h"
#include "decode/frame_drivers.h"
#include "support/fake_system_layer.h"
#include "support/library_reset.h"
#include "support/test_files.h"
#include "velophon.h"

namespace velophon {
namespace {

using test::FakeSystemLayer;

// Each test starts from the load state with a newly built fake bound as the system layer. The fake
// is a member of the fixture, so TearDown drops the binding before the object goes away with the
// test.
class StreamExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        restoreLoadState();
        fake = FakeSystemLayer{};
        fake.bind();
    }
    void TearDown() override { FakeSystemLayer::unbind(); }

    FakeSystemLayer fake;
};

TEST_F(StreamExports, OpenStreamFollowsTheProbeAnswer)
{
    // expectedFileMode is used twice: it selects the answer StreamRequest must give, and it is the
    // number of requests that must arrive at the fake, since each case sends exactly one.
    struct Case {
        int32_t probe;
        int32_t expectedResult;
        int32_t expectedFileMode;
        int expectedOpens;
    };
    const Case cases[] = {
        {0, 7, 1, 1},   // plain audio: opened, the handle returned
        {2, 7, 1, 1},   // system stream
        {5, 7, 1, 1},   // any other value counts as plain audio
        {1, 0, 0, 0},   // refused
        {3, 0, 0, 0},   // refused: readable, not audio
        {-1, 0, 0, 0},  // refused: cannot be opened
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probe);
        // The state and the fake start anew for each case. Otherwise opens and notifications would
        // add up over the table, and the file mode left by an accepted path could hide a refusal
        // that fails to clear it.
        restoreLoadState();
        fake = FakeSystemLayer{};
        fake.bind();
        fake.probeResult = c.probe;
        EXPECT_EQ(OpenStream("/music/a.mp3"), c.expectedResult);
        EXPECT_EQ(fake.opens, c.expectedOpens);
        if (c.expectedOpens) {
            EXPECT_EQ(fake.openedPaths.back(), "/music/a.mp3");
            EXPECT_EQ(fake.openSelectors.back(), c.probe == 2 ? 0x88888889u : 0u);
            ASSERT_EQ(fake.notifications.size(), 1u);
            EXPECT_EQ(fake.notifications[0], 2);
        }
        // Requests reach the system layer for an opened file only.
        fake.passThroughResult = 99;
        // 99 can only come from the fake, so it tells a forwarded request from the library's own
        // answer of 0.
        EXPECT_EQ(StreamRequest(1, 2), c.expectedFileMode ? 99 : 0);
        EXPECT_EQ(fake.passThroughs, c.expectedFileMode);
    }
}

// A failed open differs from a refusal: a refused path gives 0 and cuts requests off, while a
// failed open gives -1 and leaves them going through.
TEST_F(StreamExports, OpenStreamReturnsMinusOneWhenTheOpenFails)
{
    fake.openResult = -1;
    EXPECT_EQ(OpenStream("/music/a.mp3"), -1);
    // The file stays the stream: its requests still reach the system layer.
    fake.passThroughResult = 99;
    EXPECT_EQ(StreamRequest(1, 2), 99);
}

TEST_F(StreamExports, RefusedPathMakesStreamRequestAnswerZeroWithoutTheSystemLayer)
{
    fake.probeResult = 3;
    fake.passThroughResult = 99;
    EXPECT_EQ(OpenStream("/music/a.txt"), 0);
    EXPECT_EQ(StreamRequest(1, 2), 0);
    EXPECT_EQ(fake.passThroughs, 0);

    // The refusal must not stick. The count goes from 0 to 1 only if the accepted path turns
    // forwarding on again.
    fake.probeResult = 0;
    OpenStream("/music/a.mp3");
    EXPECT_EQ(StreamRequest(1, 2), 99);
    EXPECT_EQ(fake.passThroughs, 1);
}

TEST_F(StreamExports, SystemStreamTakesItsSyncPatternFromTheQuery)
{
    fake.probeResult = 2;
    // A query answer of 0 gives nothing to narrow the search with, so the bare pattern and mask
    // stay.
    fake.queryResult = 0;
    OpenStream("/video/a.mpg");
    EXPECT_EQ(state.input.sync.pattern, bareSyncPattern);
    EXPECT_EQ(state.input.sync.mask, bareSyncMask);

    // The query's sync, version and layer narrow the search; its protection
    // bit does not, and the stream's first frame is still learnt from.
    fake.queryResult = 0xFFFD;
    OpenStream("/video/a.mpg");
    // The 16-bit answer forms the upper half of the pattern: 0xFFFD becomes 0xFFFD0000, and the
    // mask 0xFFFE0000 clears bit 16, the protection bit, which leaves 0xFFFC0000.
    EXPECT_EQ(state.input.sync.pattern, 0xFFFC0000u);
    EXPECT_EQ(state.input.sync.mask, 0xFFFE0000u);
    EXPECT_FALSE(state.input.sync.learnt);
    EXPECT_EQ(state.input.source.systemStreamMode, 1);
}

TEST_F(StreamExports, LongPathsAreHeldWholeAndOverlongOnesRefused)
{
    // The limit counts characters without the terminating null: maxStreamPath of them are
    // accepted, one more is refused.
    std::string longest(maxStreamPath, 'a');
    longest[0] = '/';
    EXPECT_EQ(OpenStream(longest.c_str()), 7);
    EXPECT_EQ(fake.openedPaths.back(), longest);

    std::string overlong(maxStreamPath + 1, 'b');
    // The accepted path above has left its traces in the fake. They are cleared so that what
    // follows shows the overlong path being turned away before it is even probed.
    fake.opens = 0;
    fake.probedPaths.clear();
    EXPECT_EQ(OpenStream(overlong.c_str()), 0);
    EXPECT_TRUE(fake.probedPaths.empty());
    EXPECT_EQ(fake.opens, 0);
    fake.passThroughResult = 99;
    // The longest path had been opened just before, so the 0 shows that the refusal also ended
    // forwarding for that earlier stream.
    EXPECT_EQ(StreamRequest(1, 2), 0);
    EXPECT_EQ(OpenStream(nullptr), 0);
}

TEST_F(StreamExports, AttachStreamOpensNothingAndClearsSystemMode)
{
    // These stand for what an earlier stream has learnt. Without them the checks on the sync below
    // could pass on the load values alone, even if AttachStream reset nothing.
    state.input.sync.pattern = 0xFFFC0400u;
    state.input.sync.mask = 0xFFFE0C00u;
    state.input.sync.learnt = true;
    EXPECT_EQ(AttachStream(0), 0);
    EXPECT_EQ(fake.opens, 0);
    // An attached stream is the host's: no request of it reaches the system layer.
    fake.passThroughResult = 99;
    EXPECT_EQ(StreamRequest(1, 2), 0);
    EXPECT_EQ(fake.passThroughs, 0);
    EXPECT_EQ(state.input.source.systemStreamMode, 0);
    EXPECT_EQ(state.input.sync.pattern, bareSyncPattern);
    EXPECT_EQ(state.input.sync.mask, bareSyncMask);
    EXPECT_FALSE(state.input.sync.learnt);
}

TEST_F(StreamExports, ResetStreamRestoresLoadDefaults)
{
    // The channel selection, system mode and last bound layer and extension are first moved off
    // their load values, so the checks below can pass only if ResetStream writes them back.
    SelectChannels(VELOPHON_CHANNELS_LEFT);
    state.input.source.systemStreamMode = 0;
    state.decode.frame.lastBoundLayer = 1;
    state.decode.frame.lastBoundExtension = 3;
    EXPECT_EQ(ResetStream(), 0);
    fake.passThroughResult = 99;
    // No stream has been opened here, yet the request is forwarded: forwarding is on in the load
    // state, unlike after AttachStream.
    EXPECT_EQ(StreamRequest(1, 2), 99);
    EXPECT_EQ(state.synthesis.channelSelect.monoOutput.load(), 0);
    EXPECT_EQ(state.synthesis.channelSelect.selectedChannel.load(), 2);
    EXPECT_EQ(state.input.source.systemStreamMode, 1);
    EXPECT_EQ(state.decode.frame.lastBoundLayer, 2);
    EXPECT_EQ(state.decode.frame.lastBoundExtension, 1);
    EXPECT_EQ(state.input.source.streamHandle, -1);
}

TEST_F(StreamExports, FillWindowAndDeferSwitchKeepTheLowByte)
{
    // 256 is 0x100, whose low byte is 0, so the switch is off although the argument is not zero.
    // Likewise 0x101 below counts as 1.
    StartFillWindow(256);
    EXPECT_EQ(state.playback.feeder.deadlineEnabled.load(), 0);
    StartFillWindow(1);
    EXPECT_EQ(state.playback.feeder.deadlineEnabled.load(), 1);
    SetDeferFill(0x101);
    EXPECT_EQ(state.playback.feeder.forceDefer.load(), 1);
    SetDeferFill(0x100);
    EXPECT_EQ(state.playback.feeder.forceDefer.load(), 0);
}

TEST_F(StreamExports, ScheduleFillHandsTheHeaderToTheSystemLayer)
{
    int header = 0;
    EXPECT_EQ(ScheduleFill(&header), 1);
    ASSERT_EQ(fake.scheduledFills.size(), 1u);
    // The header's address itself must arrive, not that of a copy.
    EXPECT_EQ(fake.scheduledFills.front().second, &header);
}

TEST(LibraryEntry, OnlyTheFirstAttachAndLastDetachActOnTheFeeder)
{
    restoreLoadState();
    libraryEntry(processAttach);
    void* event = state.boundary.fillEvent;
    void* thread = state.boundary.feederHandle;
    ASSERT_NE(event, nullptr);
    ASSERT_NE(thread, nullptr);
    libraryEntry(processAttach);
    EXPECT_EQ(state.boundary.fillEvent, event);
    EXPECT_EQ(state.boundary.feederHandle, thread);
    // A thread attach must not be counted. The attaches bring the count to 2 and the detaches to 1
    // and then 0; had this call counted, the second detach would leave 1 and the event and thread
    // would remain.
    libraryEntry(threadAttach);
    libraryEntry(processDetach);
    EXPECT_EQ(state.boundary.fillEvent, event);
    libraryEntry(processDetach);
    EXPECT_EQ(state.boundary.fillEvent, nullptr);
    EXPECT_EQ(state.boundary.feederHandle, nullptr);
    EXPECT_EQ(state.boundary.attachCount, 0);
}

TEST(ExportTable, OrdinalsMapToTheirFunctions)
{
    EXPECT_EQ(VelophonExportByOrdinal(61), reinterpret_cast<const void*>(SelectChannels));
    EXPECT_EQ(VelophonExportByOrdinal(67), reinterpret_cast<const void*>(OpenStream));
    EXPECT_EQ(VelophonExportByOrdinal(78), reinterpret_cast<const void*>(ScheduleFill));
    EXPECT_EQ(VelophonExportByOrdinal(82), reinterpret_cast<const void*>(Control));
    // 60 and 83 lie just outside the range 61 to 82 and must give null. Within it, the loop below
    // checks only that an entry exists, not which function it is.
    EXPECT_EQ(VelophonExportByOrdinal(60), nullptr);
    EXPECT_EQ(VelophonExportByOrdinal(83), nullptr);
    for (int ordinal = 61; ordinal <= 82; ++ordinal) EXPECT_NE(VelophonExportByOrdinal(ordinal), nullptr);
}

}  // namespace
}  // namespace velophon

namespace velophon {
namespace {

// Every value the full-rate driver places for the stream the fake serves.
std::vector<int16_t> decodeAttachedStream(test::FakeSystemLayer& fake, const std::vector<uint8_t>& bytes)
{
    fake.stream = bytes;
    fake.readPosition = 0;
    // AttachStream is the only reset between two streams decoded in a row, so whatever it leaves
    // behind from the first would show in the second.
    AttachStream(0);
    state.playback.feeder.frameDriver.store(decodeFrameFullRate);
    static int16_t area[4608];
    std::vector<int16_t> pcm;
    for (;;) {
        // The cursor goes back to the start of the area before each call, so a frame's values must
        // be copied out before the next call overwrites them.
        state.synthesis.cursor.base = area;
        state.synthesis.cursor.valuesWritten = 0;
        int32_t handled = decodeFrameFullRate(state);
        // Values are appended before the result is tested, so anything placed by the call that
        // returns 0 is kept too.
        pcm.insert(pcm.end(), area, area + state.synthesis.cursor.valuesWritten);
        if (!handled) return pcm;
    }
}

TEST(NewStream, DecodesTheSameWhateverWasDecodedBefore)
{
    const std::string dir = test::conformanceDir() + "/reference/";
    if (!test::fileExists(dir + "l2-fl10.bit") || !test::fileExists(dir + "l2-fl12.bit")) {
        GTEST_SKIP() << "conformance streams absent in " << dir;
    }
    std::vector<uint8_t> first = test::readFile(dir + "l2-fl10.bit");
    std::vector<uint8_t> second = test::readFile(dir + "l2-fl12.bit");
    test::FakeSystemLayer& fake = test::fakeSystemLayer();

    restoreLoadState();
    fake = test::FakeSystemLayer{};
    fake.bind();
    std::vector<int16_t> alone = decodeAttachedStream(fake, second);

    restoreLoadState();
    // The state is restored before the first stream only, not between the two. The second decode
    // therefore runs on what the first left, while the decode kept in alone began from the load
    // state.
    fake.bind();
    decodeAttachedStream(fake, first);
    std::vector<int16_t> afterAnother = decodeAttachedStream(fake, second);
    test::FakeSystemLayer::unbind();

    // Two empty outputs would compare equal, so the reference decode must have given something.
    // The comparison is made inside EXPECT_TRUE, which keeps a mismatch from printing the vectors'
    // contents.
    ASSERT_FALSE(alone.empty());
    EXPECT_TRUE(afterAnother == alone);
}

}  // namespace
}  // namespace velophon
