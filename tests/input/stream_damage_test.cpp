// SPDX-License-Identifier: MIT
// The damage count: a gap where the sync search steps over data that is not
// a frame of the stream, nothing for where a stream starts or for what a
// frame leaves unread, and every frame around a gap still decoded.
#include "input/stream_damage.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "boundary/library_state.h"
#include "support/decode_harness.h"
#include "support/test_files.h"

namespace velophon {
namespace {

constexpr int32_t frameBytes = 417;
constexpr int32_t valuesPerFrame = 2304;  // 1152 samples in two channels

// Layer II frames of 128 kbit/s at 44.1 kHz, stereo, without padding or CRC,
// all allocations zero: silent frames of 417 bytes.
std::vector<uint8_t> silentFrames(int frames)
{
    std::vector<uint8_t> bytes;
    for (int f = 0; f < frames; ++f) {
        const uint8_t header[4] = {0xFF, 0xFD, 0x80, 0x04};
        bytes.insert(bytes.end(), header, header + 4);
        bytes.resize(bytes.size() + frameBytes - 4, 0);
    }
    return bytes;
}

// Bytes that hold no sync pattern anywhere (0x55: 01010101).
std::vector<uint8_t> junk(size_t bytes)
{
    return std::vector<uint8_t>(bytes, 0x55);
}

std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t>& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

TEST(StreamDamage, GapsAreCountedWhereJunkOrLostFramesAreSteppedOver)
{
    const std::vector<uint8_t> ten = silentFrames(10);
    std::vector<uint8_t> headerless = silentFrames(3);
    headerless[0] = 0;  // the first of three frames lost its sync: all three are stepped over
    struct Case {
        const char* label;
        std::vector<uint8_t> stream;
        int64_t frames;
        DamageCounts expected;
    };
    const Case cases[] = {
        {"clean", silentFrames(30), 30, {0, 0, 0}},
        {"junk before the stream", joined({junk(3000), ten}), 10, {0, 0, 0}},
        {"junk between frames", joined({ten, junk(3 * frameBytes), ten}), 20, {1, 3, 10}},
        {"a frame without sync", joined({ten, headerless, ten}), 22, {1, 1, 10}},
        {"two gaps", joined({ten, junk(100 * frameBytes), ten, junk(5000), ten}), 30, {2, 112, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const test::DecodeResult result = test::decodeStream(c.stream);
        const DamageCounts counts = streamDamage(state.input.damage);
        EXPECT_EQ(counts.gaps, c.expected.gaps);
        EXPECT_EQ(counts.framesSkipped, c.expected.framesSkipped);
        EXPECT_EQ(counts.firstGapFrame, c.expected.firstGapFrame);
        // Every frame around the gaps is decoded.
        EXPECT_EQ(result.pcm.size(), static_cast<size_t>(c.frames * valuesPerFrame));
    }
}

TEST(StreamDamage, RestartKeepsTheCountsAndANewStreamClearsThem)
{
    test::decodeStream(joined({silentFrames(5), junk(2000), silentFrames(5)}));
    ASSERT_EQ(streamDamage(state.input.damage).gaps, 1u);
    // A restart (as after a seek) may land anywhere: where it lands is no gap.
    restartDamageWatch(state.input.damage);
    noteFrameFound(state.input.damage, 5000, frameBytes);
    EXPECT_EQ(streamDamage(state.input.damage).gaps, 1u);
    clearStreamDamage(state.input.damage);
    EXPECT_EQ(streamDamage(state.input.damage).gaps, 0u);
}

// No stream of the conformance set has a gap: what frames leave unread
// (padding, ancillary data, a Layer III frame's end) is never taken for damage.
TEST(StreamDamage, ConformanceStreamsHaveNoGap)
{
    const std::string directory = test::conformanceDir() + "/reference";
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) GTEST_SKIP() << "conformance streams absent";
    int streams = 0;
    while (dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() < 5 || name.substr(name.size() - 4) != ".bit") continue;
        SCOPED_TRACE(name);
        test::decodeStream(test::readFile(directory + "/" + name));
        EXPECT_EQ(streamDamage(state.input.damage).gaps, 0u);
        ++streams;
    }
    closedir(listing);
    EXPECT_GT(streams, 0);
}

}  // namespace
}  // namespace velophon
