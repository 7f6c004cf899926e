// SPDX-License-Identifier: MIT
// A stream that goes on in another layer, sampling rate or version (a file of
// another kind played after the first): the sync search takes the new frames
// once a header of their own follows them, decodes another layer on, and
// stops at another sampling rate, which the output cannot take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "boundary/library_state.h"
#include "decode/frame_drivers.h"
#include "support/decode_harness.h"
#include "support/test_files.h"
#include "support/test_streams.h"

namespace velophon {
namespace {

std::vector<uint8_t> streamChange(const std::string& name)
{
    return test::readFile(std::string(VELOPHON_SOURCE_DIR) + "/tests/data/stream-changes/" + name);
}

// The offset of the first frame of the given layer.
size_t firstFrameOfLayer(const std::vector<uint8_t>& bytes, int layer)
{
    for (const test::WalkedFrame& frame : test::walkFrames(bytes)) {
        if (frame.layer == layer) return frame.offset;
    }
    return bytes.size();
}

// 39 Layer II frames, then 40 Layer III frames at the same rate: all decoded,
// the Layer III ones as the second file alone gives them once the synthesis
// history of its first frame has filled (the Layer III overlap starts from
// zero in both).
TEST(StreamChangeSync, AnotherLayerAtTheSameRateIsDecodedOn)
{
    const std::vector<uint8_t> bytes = streamChange("layer2-then-layer3.mp3");
    const test::DecodeResult whole = test::decodeStream(bytes);
    EXPECT_EQ(whole.frames, 79);
    EXPECT_EQ(whole.pcm.size(), 79u * 2304);
    EXPECT_EQ(state.input.sync.changedRate.load(), 0);

    const size_t secondFile = firstFrameOfLayer(bytes, 3);
    ASSERT_LT(secondFile, bytes.size());
    const test::DecodeResult alone = test::decodeStream(
        std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(secondFile), bytes.end()));
    ASSERT_EQ(alone.frames, 40);
    ASSERT_EQ(whole.pcm.size() - 39 * 2304, alone.pcm.size());
    // From the Layer III file's second frame on.
    EXPECT_TRUE(std::equal(whole.pcm.begin() + 40 * 2304, whole.pcm.end(), alone.pcm.begin() + 2304));
}

// 40 frames at 44.1 kHz, then 43 at 48 kHz: decoding stops at the first
// frame of the new rate, says which rate it met, and stays stopped.
TEST(StreamChangeSync, AnotherSamplingRateStopsDecodingThere)
{
    const test::DecodeResult result = test::decodeStream(streamChange("44100-then-48000.mp3"));
    EXPECT_EQ(result.frames, 40);
    EXPECT_EQ(result.pcm.size(), 40u * 2304);
    EXPECT_EQ(state.input.sync.changedRate.load(), 48000);
    EXPECT_EQ(decodeFrameFullRate(state), 0);
    // A new stream begins without the change.
    test::beginStream(streamChange("44100-then-48000.mp3"));
    EXPECT_EQ(state.input.sync.changedRate.load(), 0);
}

// One header with its sampling-rate bits damaged is no change of stream: no
// header of its own follows it, so the search passes over it and the stream
// goes on.
TEST(StreamChangeSync, OneDamagedRateFieldIsPassedOver)
{
    std::vector<uint8_t> bytes = streamChange("stereo-then-mono.mp2");
    const std::vector<test::WalkedFrame> frames = test::walkFrames(bytes);
    ASSERT_GT(frames.size(), 20u);
    bytes[frames[10].offset + 2] ^= 0x04;  // 44.1 kHz becomes 48 kHz
    const test::DecodeResult result = test::decodeStream(bytes);
    EXPECT_EQ(state.input.sync.changedRate.load(), 0);
    EXPECT_EQ(result.frames, 77);
}

}  // namespace
}  // namespace velophon
