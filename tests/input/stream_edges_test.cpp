// SPDX-License-Identifier: MIT
// Whole streams through the frame drivers where the input can lose frames:
// the end of the stream at or near a chunk seam, the first frame at a chunk
// seam, the stream's pattern across frames that switch CRC protection, a
// damaged first header, and junk before the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decode/layer12_bit_writer.h"
#include "support/decode_harness.h"
#include "support/test_files.h"
#include "support/test_streams.h"

namespace velophon {
namespace {

using test::BitWriter;
using test::DecodeResult;
using test::decodeStream;

struct FrameShape {
    bool fast = false;     // 64 kbit/s (208 bytes) instead of 56 kbit/s (182 bytes)
    bool padding = false;  // one byte more
    bool crc = false;
};

// A one-channel Layer II frame at 44.1 kHz (table 0) with subband 0 coded in
// 3 steps, one 5-bit word per granule that changes from frame to frame, so
// every frame sounds different.
std::vector<uint8_t> layer2Frame(int index, FrameShape shape)
{
    BitWriter w;
    w.put(0xFFF, 12).put(1, 1).put(2, 2).put(shape.crc ? 0 : 1, 1);
    w.put(shape.fast ? 4 : 3, 4).put(0, 2).put(shape.padding ? 1 : 0, 1).put(0, 1);
    w.put(3, 2).put(0, 2).put(0, 4);  // single channel
    if (shape.crc) w.put(0xC3C3, 16);
    w.put(1, 4);  // subband 0: 3 steps
    for (int i = 0; i < 84; ++i) w.put(0, 1);
    w.put(0, 2);  // scfsi 0: three scale factors
    for (int part = 0; part < 3; ++part) w.put(8 + (index + part) % 5, 6);
    for (int g = 0; g < 12; ++g) w.put((g * 7 + index * 3) % 27, 5);
    const size_t length = (shape.fast ? 208 : 182) + (shape.padding ? 1 : 0);
    return w.bytes(length);
}

std::vector<uint8_t> layer2Stream(const std::vector<FrameShape>& shapes)
{
    std::vector<uint8_t> stream;
    for (size_t f = 0; f < shapes.size(); ++f) {
        const std::vector<uint8_t> frame = layer2Frame(static_cast<int>(f), shapes[f]);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

// 30 frames of 182 to 209 bytes whose lengths add up to `total` (5460 to 6270).
std::vector<FrameShape> shapesForLength(size_t total)
{
    constexpr size_t frames = 30;
    const size_t rest = total - 182 * frames;
    const size_t fast = std::min(frames, rest / 26);
    const size_t padded = rest - 26 * fast;
    EXPECT_LE(padded, frames) << total;
    std::vector<FrameShape> shapes(frames);
    for (size_t f = 0; f < frames; ++f) {
        shapes[f].fast = f < fast;
        shapes[f].padding = f < padded;
    }
    return shapes;
}

std::vector<uint8_t> concatenated(std::vector<uint8_t> first, const std::vector<uint8_t>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The values of the frames from `frame` on, for a stream of equal-sized frames.
std::vector<int16_t> fromFrame(const DecodeResult& result, size_t frame, size_t perFrame)
{
    if (result.pcm.size() < frame * perFrame) return {};
    return std::vector<int16_t>(result.pcm.begin() + static_cast<std::ptrdiff_t>(frame * perFrame),
                                result.pcm.end());
}

// Every frame of a stream made of whole frames is decoded, whatever its
// length modulo the 2048-byte chunk: the same values as when more follows.
TEST(StreamEdges, EveryFrameIsDecodedWhateverTheLengthModuloTheChunk)
{
    for (size_t total : {6144, 6145, 6146, 6147, 6143, 6142, 6141, 6140, 6000}) {
        const std::vector<FrameShape> shapes = shapesForLength(total);
        const std::vector<uint8_t> stream = layer2Stream(shapes);
        ASSERT_EQ(stream.size(), total);
        std::vector<FrameShape> longer = shapes;
        longer.push_back(FrameShape{});
        const DecodeResult whole = decodeStream(stream);
        const DecodeResult followed = decodeStream(layer2Stream(longer));
        EXPECT_EQ(whole.frames, 30) << "length " << total << " (" << total % 2048 << " modulo 2048)";
        ASSERT_EQ(whole.pcm.size(), 30u * 1152) << "length " << total;
        EXPECT_TRUE(std::equal(whole.pcm.begin(), whole.pcm.end(), followed.pcm.begin()))
            << "length " << total;
    }
}

// A first header at a chunk seam, anywhere in the last 8 bytes of the first
// chunk or of a later one: the stream decodes as without the lead.
TEST(StreamEdges, FirstFrameAtAChunkSeamIsDecoded)
{
    const std::vector<uint8_t> stream = layer2Stream(shapesForLength(6000));
    const DecodeResult clean = decodeStream(stream);
    ASSERT_EQ(clean.frames, 30);
    for (size_t lead :
         {1, 2039, 2040, 2041, 2042, 2043, 2044, 2045, 2046, 2047, 2048, 4096 + 2043, 4096 + 2047}) {
        const DecodeResult result = decodeStream(concatenated(std::vector<uint8_t>(lead, 0), stream));
        EXPECT_EQ(result.frames, 30) << "lead " << lead;
        EXPECT_EQ(result.pcm, clean.pcm) << "lead " << lead;
    }
}

// CRC protection may be switched on or off from one frame to the next (as
// when a file without CRC is followed by one with): no frame is lost, and the
// CRC word is skipped, so the values are those of the unprotected stream.
TEST(StreamEdges, ACrcSwitchLosesNoFrame)
{
    struct Case {
        const char* what;
        bool (*crc)(size_t frame);
    };
    const Case cases[] = {
        {"on from frame 5", [](size_t f) { return f >= 5; }},
        {"off from frame 5", [](size_t f) { return f < 5; }},
        {"every other frame", [](size_t f) { return f % 2 == 1; }},
        {"on throughout", [](size_t) { return true; }},
    };
    const std::vector<FrameShape> plain = shapesForLength(6000);
    const DecodeResult reference = decodeStream(layer2Stream(plain));
    ASSERT_EQ(reference.frames, 30);
    for (const Case& c : cases) {
        std::vector<FrameShape> shapes = plain;
        for (size_t f = 0; f < shapes.size(); ++f) shapes[f].crc = c.crc(f);
        const DecodeResult result = decodeStream(layer2Stream(shapes));
        EXPECT_EQ(result.frames, 30) << c.what;
        EXPECT_EQ(result.pcm, reference.pcm) << c.what;
    }
}

// Files of common encoders, one without CRC and one with it, joined end to end
// either way: every frame of both is decoded. The first file gives its own
// values; the second, past the two frames through which the first one's
// overlap and synthesis history reach, gives the values it gives alone.
TEST(StreamEdges, FilesWithAndWithoutCrcJoinedEndToEndLoseNoFrame)
{
    const std::string dir = std::string(VELOPHON_SOURCE_DIR) + "/tests/data/crc/";
    struct Case {
        const char* first;
        const char* second;
        size_t perFrame;
    };
    const Case cases[] = {
        {"l3-plain.mp3", "l3-crc.mp3", 2304},
        {"l3-crc.mp3", "l3-plain.mp3", 2304},
        {"l2-plain.mp2", "l2-crc.mp2", 2304},
        {"l2-crc.mp2", "l2-plain.mp2", 2304},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " + " + c.second);
        const std::vector<uint8_t> first = test::readFile(dir + c.first);
        const std::vector<uint8_t> second = test::readFile(dir + c.second);
        ASSERT_FALSE(first.empty());
        ASSERT_FALSE(second.empty());
        const DecodeResult alone[2] = {decodeStream(first), decodeStream(second)};
        ASSERT_EQ(alone[0].frames, static_cast<int64_t>(test::walkFrames(first).size()));
        ASSERT_EQ(alone[1].frames, static_cast<int64_t>(test::walkFrames(second).size()));
        const DecodeResult joined = decodeStream(concatenated(first, second));
        EXPECT_EQ(joined.frames, alone[0].frames + alone[1].frames);
        ASSERT_EQ(joined.pcm.size(), alone[0].pcm.size() + alone[1].pcm.size());
        EXPECT_TRUE(std::equal(alone[0].pcm.begin(), alone[0].pcm.end(), joined.pcm.begin()));
        const std::vector<int16_t> tail = fromFrame(alone[1], 2, c.perFrame);
        ASSERT_FALSE(tail.empty());
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(),
                               joined.pcm.end() - static_cast<std::ptrdiff_t>(tail.size())));
    }
}

// One flipped protection, version or layer bit in the first header costs that
// frame at most: from the third frame on (past the synthesis overlap) the
// values are those of the intact stream.
TEST(StreamEdges, AFlippedBitInTheFirstHeaderCostsOnlyThatFrame)
{
    const std::vector<uint8_t> stream = layer2Stream(shapesForLength(6000));
    const DecodeResult clean = decodeStream(stream);
    ASSERT_EQ(clean.frames, 30);
    struct Case {
        const char* what;
        uint8_t mask;  // in the second header byte
    };
    for (const Case c : {Case{"protection", 0x01}, Case{"layer low", 0x02}, Case{"layer high", 0x04},
                         Case{"version", 0x08}}) {
        std::vector<uint8_t> damaged = stream;
        damaged[1] ^= c.mask;
        const DecodeResult result = decodeStream(damaged);
        EXPECT_GE(result.frames, 29) << c.what;
        EXPECT_LE(result.frames, 30) << c.what;
        const std::vector<int16_t> tail = fromFrame(clean, 2, 1152);
        ASSERT_GE(result.pcm.size(), tail.size()) << c.what;
        EXPECT_TRUE(
            std::equal(tail.begin(), tail.end(), result.pcm.end() - static_cast<std::ptrdiff_t>(tail.size())))
            << c.what;
    }
}

// Random junk before a stream does not decide where it starts: every case
// decodes exactly as the stream alone.
TEST(StreamEdges, RandomJunkBeforeTheStreamIsPassedOver)
{
    const std::vector<uint8_t> stream = layer2Stream(shapesForLength(6000));
    const DecodeResult clean = decodeStream(stream);
    int lost = 0;
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        std::mt19937 random(seed);
        std::vector<uint8_t> junk(5000);
        for (uint8_t& byte : junk) byte = static_cast<uint8_t>(random() >> 24);
        const DecodeResult result = decodeStream(concatenated(junk, stream));
        if (result.pcm != clean.pcm) {
            ++lost;
            ADD_FAILURE() << "seed " << seed << ": " << result.frames << " frames, " << result.pcm.size()
                          << " values";
        }
    }
    EXPECT_EQ(lost, 0);
}

// The first frames of the demo tune (Layer III, 128 kbit/s, stereo), ending
// on a whole frame.
std::vector<uint8_t> demoFrames(size_t count)
{
    const std::vector<uint8_t> demo = test::readFile(std::string(VELOPHON_SOURCE_DIR) + "/samples/demo.mp3");
    const std::vector<test::WalkedFrame> frames = test::walkFrames(demo);
    EXPECT_GT(frames.size(), count);
    if (frames.size() <= count) return {};
    return std::vector<uint8_t>(demo.begin(),
                                demo.begin() + static_cast<std::ptrdiff_t>(frames[count].offset));
}

// A false Layer II header in the zeros before a Layer III stream, and one
// that a second false header follows at its end but of another layer.
TEST(StreamEdges, FalseHeadersInZerosBeforeALayer3StreamArePassedOver)
{
    const std::vector<uint8_t> stream = demoFrames(40);
    const DecodeResult clean = decodeStream(stream);
    ASSERT_EQ(clean.frames, 40);
    ASSERT_EQ(clean.pcm.size(), 39u * 2304);  // the first frame is the encoder's Info frame: no audio
    struct Case {
        size_t at;
        std::vector<uint8_t> header;
    };
    for (const Case& c : {Case{1000, {0xFF, 0xFD, 0x80, 0x04}}, Case{3000, {0xFF, 0xFD, 0x80, 0x04}},
                          Case{4096 - 417, {0xFF, 0xFD, 0x80, 0x04}}, Case{2046, {0xFF, 0xFC, 0x94, 0x44}}}) {
        std::vector<uint8_t> lead(4096, 0);
        std::copy(c.header.begin(), c.header.end(), lead.begin() + static_cast<std::ptrdiff_t>(c.at));
        const DecodeResult result = decodeStream(concatenated(lead, stream));
        EXPECT_EQ(result.frames, 40) << "false header at " << c.at;
        EXPECT_EQ(result.pcm, clean.pcm) << "false header at " << c.at;
    }
}

}  // namespace
}  // namespace velophon
