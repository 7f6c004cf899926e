// SPDX-License-Identifier: MIT
// A stream that changes its channel count inside keeps the output's channels
// of its first frame: two-channel frames into one output channel are mixed,
// one-channel frames into two go to both, and every frame gives its samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/decode_harness.h"
#include "support/test_files.h"

namespace velophon {
namespace {

std::vector<uint8_t> streamChange(const std::string& name)
{
    return test::readFile(std::string(VELOPHON_SOURCE_DIR) + "/tests/data/stream-changes/" + name);
}

struct ChannelChangeCase {
    const char* file;
    bool halfRate;
    int32_t framesBefore, framesAfter;  // frames before and after the change (tests/data/stream-changes)
    int32_t outputChannels;             // those of the first frame
};

class ChannelChange : public ::testing::TestWithParam<ChannelChangeCase> {};

TEST_P(ChannelChange, EveryFrameFitsTheFirstFramesChannels)
{
    const ChannelChangeCase& c = GetParam();
    const std::vector<uint8_t> bytes = streamChange(c.file);
    ASSERT_FALSE(bytes.empty());
    test::DecodeOptions options;
    options.halfRate = c.halfRate;
    const test::DecodeResult result = test::decodeStream(bytes, options);
    const int32_t perFrame = 1152 * c.outputChannels / (c.halfRate ? 2 : 1);
    EXPECT_EQ(result.frames, c.framesBefore + c.framesAfter);
    ASSERT_EQ(result.valuesPerCall.size(), static_cast<size_t>(result.frames) + 1);
    for (int64_t call = 0; call < result.frames; ++call) {
        ASSERT_EQ(result.valuesPerCall[call], perFrame) << "frame " << call;
        ASSERT_EQ(result.channelsPerCall[call],
                  call < c.framesBefore ? c.outputChannels : 3 - c.outputChannels)
            << "frame " << call;
    }
    EXPECT_EQ(result.pcm.size(), static_cast<size_t>(result.frames * perFrame));

    // Into one channel, the two-channel frames are mixed as the selection
    // "mixed" mixes them; into two, a one-channel frame's pairs are equal.
    if (c.outputChannels == 1) {
        options.channelSelection = 3;
        EXPECT_EQ(result.pcm, test::decodeStream(bytes, options).pcm);
    } else {
        const size_t changeAt = static_cast<size_t>(c.framesBefore * perFrame);
        for (size_t k = changeAt; k < result.pcm.size(); k += 2)
            ASSERT_EQ(result.pcm[k], result.pcm[k + 1]) << k;
        bool anyDifferent = false;
        for (size_t k = 0; k < changeAt; k += 2) anyDifferent |= result.pcm[k] != result.pcm[k + 1];
        EXPECT_TRUE(anyDifferent);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, ChannelChange,
                         ::testing::Values(ChannelChangeCase{"mono-then-stereo.mp3", false, 40, 40, 1},
                                           ChannelChangeCase{"mono-then-stereo.mp3", true, 40, 40, 1},
                                           ChannelChangeCase{"stereo-then-mono.mp2", false, 39, 39, 2},
                                           ChannelChangeCase{"stereo-then-mono.mp2", true, 39, 39, 2}));

// An output opened with two channels (as a host opens it for a two-channel
// first frame under the stereo selection, or after selecting stereo in a
// two-channel stretch) takes the one-channel frames twice; under a single
// selection it still takes what the selection hears.
TEST(ChannelChange, OutputOpenedWithTwoChannelsTakesOneChannelFramesTwice)
{
    const std::vector<uint8_t> bytes = streamChange("mono-then-stereo.mp3");
    test::DecodeOptions options;
    const test::DecodeResult single = test::decodeStream(bytes, options);
    options.outputChannels = 2;
    const test::DecodeResult both = test::decodeStream(bytes, options);
    ASSERT_EQ(both.pcm.size(), 2 * single.pcm.size());
    // The one-channel frames are the same samples twice.
    const size_t monoValues = 40 * 1152;
    for (size_t k = 0; k < monoValues; ++k) {
        ASSERT_EQ(both.pcm[2 * k], single.pcm[k]) << k;
        ASSERT_EQ(both.pcm[2 * k + 1], single.pcm[k]) << k;
    }
    options.channelSelection = 1;
    const test::DecodeResult right = test::decodeStream(bytes, options);
    ASSERT_EQ(right.pcm.size(), both.pcm.size());
    for (size_t k = 2 * monoValues; k < right.pcm.size(); k += 2)
        ASSERT_EQ(right.pcm[k], right.pcm[k + 1]) << k;
    // Past the first two-channel frame, whose start right only synthesises on
    // the history the one-channel frames left.
    for (size_t k = 2 * monoValues + 2304; k < right.pcm.size(); k += 2)
        ASSERT_EQ(right.pcm[k], both.pcm[k + 1]) << k;
}

}  // namespace
}  // namespace velophon
