// SPDX-License-Identifier: MIT
// Frames of a kind the decoder does not decode (here a forbidden bit-rate
// index inside a stream) are skipped whole and counted: they never come out
// as the audio of another kind, and the frames around them decode as before.
#include <gtest/gtest.h>

#include <string>

#include "support/decode_harness.h"
#include "support/test_files.h"
#include "velophon.h"

namespace velophon {
namespace {

// The byte offsets of the frames of a constant-length stream whose first two
// header bytes are those of its first frame.
std::vector<size_t> frameStarts(const std::vector<uint8_t>& bytes, size_t length)
{
    std::vector<size_t> starts;
    for (size_t at = 0; at + 4 <= bytes.size();) {
        if (bytes[at] != bytes[0] || bytes[at + 1] != bytes[1]) break;
        starts.push_back(at);
        at += length + (bytes[at + 2] >> 1 & 1);
    }
    return starts;
}

TEST(UndecodableFrames, AreSkippedAndCountedWhileTheOthersDecode)
{
    // MPEG-2 Layer II at 22.05 kHz, 96 kbit/s: frames of 626 bytes and a padding byte.
    std::vector<uint8_t> bytes =
        test::readFile(std::string(VELOPHON_SOURCE_DIR) + "/tests/data/l2-22050-stereo-cbr.mp2");
    const std::vector<size_t> starts = frameStarts(bytes, 626);
    ASSERT_EQ(starts.size(), 29u);
    const test::DecodeResult whole = test::decodeStream(bytes);
    ASSERT_EQ(whole.pcm.size(), 29u * 2304);
    for (int frame = 10; frame < 15; ++frame) bytes[starts[frame] + 2] |= 0xF0;  // bit-rate index 15
    const test::DecodeResult result = test::decodeStream(bytes);
    EXPECT_EQ(Control(VELOPHON_CMD_SKIPPED_FRAMES, 0), 5);
    ASSERT_EQ(result.pcm.size(), 24u * 2304);
    // Layer II frames decode on their own: the others give the same values (the
    // synthesis history aside, which the frame after the gap still carries).
    EXPECT_TRUE(std::equal(result.pcm.begin(), result.pcm.begin() + 10 * 2304, whole.pcm.begin()));
    EXPECT_TRUE(std::equal(result.pcm.begin() + 11 * 2304, result.pcm.end(), whole.pcm.begin() + 16 * 2304));
}

}  // namespace
}  // namespace velophon
