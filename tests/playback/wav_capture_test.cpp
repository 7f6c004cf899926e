// SPDX-License-Identifier: MIT
#include "playback/wav_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

#include "boundary/library_state.h"
#include "platform/os_services.h"
#include "playback/buffer_fill.h"
#include "playback/device_output.h"
#include "playback/output_ring.h"
#include "playback_fixture.h"
#include "temp_file.h"

namespace velophon {
namespace {

using test::PlaybackTest;
using test::TempFile;
using test::testFrames;

using WavCaptureTest = PlaybackTest;

TEST_F(WavCaptureTest, HeaderBeforeAnyPrepareDescribesStereo44100WithoutSizes)
{
    TempFile file;
    // A count left over from before, which writing the header must set back to zero.
    state.playback.capture.captureBytes = 5;
    writeWavHeader(file.fd());
    std::vector<uint8_t> bytes = file.contents();
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 36, "data", 4), 0);
    struct Field {
        size_t offset;
        int bytes;
        uint32_t value;
    };
    // Each entry is offset, width, value. 176400 is 44100 samples of 4 bytes, two channels of 2
    // bytes each; the sizes at 4 and 40 stay 0 until the file is finished.
    const Field fields[] = {{4, 4, 0},       {16, 4, 16}, {20, 2, 1},  {22, 2, 2}, {24, 4, 44100},
                            {28, 4, 176400}, {32, 2, 4},  {34, 2, 16}, {40, 4, 0}};
    for (const Field& f : fields) EXPECT_EQ(file.field(f.offset, f.bytes), f.value) << "offset " << f.offset;
    EXPECT_EQ(state.playback.capture.captureBytes.load(), 0u);
}

TEST_F(WavCaptureTest, FinishPatchesTheSizesAndAgainWithoutANewHeader)
{
    TempFile file;
    writeWavHeader(file.fd());
    std::vector<uint8_t> data(1000, 0x5A);
    captureWrite(file.fd(), data.data(), 1000);
    finishWavFile(file.fd());
    EXPECT_EQ(file.field(40, 4), 1000u);
    // The RIFF size covers the data and the 36 header bytes that follow its own field: 1000 + 36.
    EXPECT_EQ(file.field(4, 4), 1036u);
    // The size at offset 4 is patched last, so the file position ends just after it, not at the
    // end of the data.
    EXPECT_EQ(lseek(file.fd(), 0, SEEK_CUR), 8);
    EXPECT_EQ(file.contents().size(), 1044u);
    finishWavFile(file.fd());
    // Only a new header zeroes the count, so the second finish starts from the 1036 the first one
    // ended with and adds 36 again.
    EXPECT_EQ(file.field(40, 4), 1036u);
    EXPECT_EQ(file.field(4, 4), 1072u);
}

TEST_F(WavCaptureTest, FinishWaitsForAWriteInProgress)
{
    TempFile file;
    writeWavHeader(file.fd());
    std::vector<uint8_t> data(1000, 0x11);
    captureWrite(file.fd(), data.data(), 1000);
    // A fill has taken the handle and is about to write: the sizes are
    // patched only once its bytes are in and counted.
    state.playback.capture.captureWriting = 1;
    // The flag is already up when the thread starts, so the finisher cannot miss it. Both threads
    // share one descriptor and so one file position: patching too early would move it, and the 500
    // bytes would land inside the header area.
    std::thread finisher([&] { finishWavFile(file.fd()); });
    platform::_lwrite(file.fd(), data.data(), 500);
    // Counted before the flag drops; the other way round, the finisher could patch in 1000 instead
    // of 1500.
    state.playback.capture.captureBytes += 500;
    state.playback.capture.captureWriting = 0;
    finisher.join();
    EXPECT_EQ(file.contents().size(), 44u + 1500);
    EXPECT_EQ(file.field(40, 4), 1500u);
    EXPECT_EQ(file.field(4, 4), 1536u);
}

TEST_F(WavCaptureTest, WriteToNoFileCountsNothing)
{
    std::vector<uint8_t> data(10);
    captureWrite(-1, data.data(), 10);
    EXPECT_EQ(state.playback.capture.captureBytes.load(), 0u);
}

TEST_F(WavCaptureTest, RunningCaptureTakesEveryFillIncludingTheFinalPartialOne)
{
    TempFile file;
    // The format is set before the header is written, because the header records the channels and
    // rate checked below.
    setOutputFormat(1, 44100, slotLength);
    writeWavHeader(file.fd());
    state.playback.capture.captureHandle = file.fd();
    // Three frames at two a buffer: the first fill is complete, the second gets one frame and
    // returns 0 yet is still captured, the third gets none. That makes 3 * 4608 bytes of data.
    testFrames.framesLeft = 3;
    state.playback.feeder.framesPerBuffer = 2;
    EXPECT_EQ(fillSlot(slotArea(0)), 1);
    EXPECT_EQ(fillSlot(slotArea(1)), 0);
    EXPECT_EQ(fillSlot(slotArea(2)), 0) << "nothing left: no bytes added";
    // The handle is withdrawn before the sizes are patched, so no later fill would append to the
    // finished file.
    state.playback.capture.captureHandle = -1;
    finishWavFile(file.fd());

    std::vector<uint8_t> bytes = file.contents();
    ASSERT_EQ(bytes.size(), 44u + 3 * 4608);
    EXPECT_EQ(file.field(40, 4), 3u * 4608);
    EXPECT_EQ(file.field(4, 4), 3u * 4608 + 36);
    EXPECT_EQ(file.field(22, 2), 2u);
    EXPECT_EQ(file.field(24, 4), 44100u);
    const int16_t* values = reinterpret_cast<const int16_t*>(bytes.data() + 44);
    // The index runs on across the two fills, so a lost, repeated or reordered buffer breaks the
    // comparison.
    for (int i = 0; i < 3 * 2304; ++i) ASSERT_EQ(values[i], test::defaultPattern(i)) << i;
}

TEST_F(WavCaptureTest, DecodeBlockToFileAppendsSlotZeroAndMarksTheEnd)
{
    TempFile file;
    writeWavHeader(file.fd());
    // One frame for a buffer of two: the partial block is still written, 2304 values of 2 bytes,
    // and the same call marks the end.
    testFrames.framesLeft = 1;
    state.playback.feeder.framesPerBuffer = 2;
    EXPECT_EQ(decodeBlockToFile(file.fd()), 4608);
    EXPECT_EQ(state.playback.feeder.endReached.load(), 1);
    EXPECT_EQ(decodeBlockToFile(file.fd()), 0);
    finishWavFile(file.fd());
    EXPECT_EQ(file.contents().size(), 44u + 4608);
    // The block was counted although no captureHandle was set here; otherwise the patched size
    // would be 0.
    EXPECT_EQ(file.field(40, 4), 4608u);
}

TEST_F(WavCaptureTest, DecodeBlockToFileBeforeAnyDriverAppendsNothing)
{
    TempFile file;
    // SetUp installs the test driver, so it has to be taken out again to reach this case.
    state.playback.feeder.frameDriver = nullptr;
    EXPECT_EQ(decodeBlockToFile(file.fd()), 0);
    EXPECT_EQ(state.playback.feeder.endReached.load(), 1);
    EXPECT_TRUE(file.contents().empty());
}

}  // namespace
}  // namespace velophon
