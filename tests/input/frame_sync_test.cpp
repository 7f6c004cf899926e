// SPDX-License-Identifier: MIT
#include "input/frame_sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "boundary/library_state.h"
#include "decode/frame_header.h"
#include "decode/layer1.h"
#include "decode/layer12_bit_writer.h"
#include "input/bit_reader.h"
#include "input/input_ring.h"
#include "support/fake_stream_test.h"
#include "support/fake_system_layer.h"
#include "support/library_reset.h"

namespace velophon {
namespace {

class FrameSyncTest : public test::FakeStreamTest {
protected:
    // Bytes with `pattern` placed at each of the given byte offsets.
    static std::vector<uint8_t> bytesWith(size_t size, std::initializer_list<size_t> offsets,
                                          std::vector<uint8_t> pattern)
    {
        std::vector<uint8_t> bytes(size, 0x00);
        for (size_t offset : offsets) {
            for (size_t i = 0; i < pattern.size(); ++i) bytes[offset + i] = pattern[i];
        }
        return bytes;
    }
};

// With sync bits everywhere, the first match shows which position is examined first.
TEST_F(FrameSyncTest, AlignsToTheNextByteButNeverPastTheWord)
{
    struct Case {
        int32_t start;
        int32_t examined;
    };
    const Case cases[] = {{0, 0},   {1, 8},   {7, 8},   {8, 8},   {9, 16},  {15, 16},
                          {17, 24}, {23, 24}, {24, 24}, {25, 24}, {27, 24}, {31, 24}};
    fake_.stream = std::vector<uint8_t>(64, 0xFF);
    ASSERT_EQ(findSync(state.input), 1);
    for (const Case& c : cases) {
        state.input.reader.bitOffset = c.start;
        const int32_t wordBefore = state.input.reader.wordIndex;
        ASSERT_EQ(findSync(state.input), 1);
        const int32_t after = c.examined + 12;
        EXPECT_EQ(state.input.reader.bitOffset, after % 32) << "start " << c.start;
        EXPECT_EQ(state.input.reader.wordIndex, wordBefore + after / 32) << "start " << c.start;
    }
}

TEST_F(FrameSyncTest, AlignsOffset9To16Not8)
{
    // Sync fields at bytes 1 and 2 (FF FF F0): the one at byte 2 is the first examined from bit 9.
    fake_.stream = {0x00, 0xFF, 0xFF, 0xF0, 0x00, 0x00, 0x00, 0x00};
    ASSERT_EQ(findSync(state.input), 1);
    EXPECT_EQ(bitPosition(), 8 + 12);
    state.input.reader.bitOffset = 9;
    ASSERT_EQ(findSync(state.input), 1);
    EXPECT_EQ(bitPosition(), 16 + 12);
}

// A Layer II header at 44.1 kHz, 128 kbit/s, without CRC: frames of 417 bytes.
const std::vector<uint8_t> layer2Header = {0xFF, 0xFD, 0x80, 0x04};
constexpr size_t layer2Length = 417;

// The first confirmed frame starts the stream wherever it lies, also with its
// header across a word or a chunk seam; its identity becomes the pattern.
TEST_F(FrameSyncTest, LearnsTheStreamFromItsFirstConfirmedFrameWhereverItStarts)
{
    for (size_t lead : {0, 1, 2, 3, 8, 2040, 2043, 2044, 2045, 2046, 2047, 2053}) {
        restoreLoadState();
        fake_ = test::FakeSystemLayer{};
        fake_.bind();
        fake_.stream = bytesWith(lead + 3 * layer2Length,
                                 {lead, lead + layer2Length, lead + 2 * layer2Length}, layer2Header);
        fake_.stream[lead + 2] |= 0x01;  // the private bit tells the first frame from the others
        ASSERT_EQ(findFrame(state.input), 1) << "lead " << lead;
        EXPECT_TRUE(state.input.sync.learnt);
        EXPECT_EQ(state.input.sync.pattern, 0xFFFC0000u) << "lead " << lead;
        EXPECT_EQ(state.input.sync.mask, 0xFFFE0C00u);
        parseFrameHeader(state);
        EXPECT_EQ(state.decode.frame.header.privateBit, 1) << "lead " << lead;
        EXPECT_EQ(state.decode.frame.header.bitrateIndex, 8);
        // Every frame is found, the one at the chunk seam included.
        ASSERT_EQ(findSync(state.input), 1) << "lead " << lead;
        ASSERT_EQ(findSync(state.input), 1) << "lead " << lead;
        EXPECT_EQ(findSync(state.input), 0) << "lead " << lead;
    }
}

// Candidates that fail: a header with nothing behind it, one followed by a
// header of another stream, one whose bit rate cannot be stepped over, and
// sync bits in the stream's last bytes.
TEST_F(FrameSyncTest, PassesOverHeadersThatNoFrameOfTheSameStreamFollows)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> header;
        std::vector<uint8_t> atItsEnd;
    };
    const Case cases[] = {
        {"nothing at its end", layer2Header, {0x00, 0x00, 0x00, 0x00}},
        {"Layer III at its end", layer2Header, {0xFF, 0xFB, 0x80, 0x04}},
        {"48 kHz at its end", layer2Header, {0xFF, 0xFD, 0x84, 0x04}},
        {"MPEG-2 at its end", layer2Header, {0xFF, 0xF5, 0x80, 0x04}},
        {"forbidden bit rate", {0xFF, 0xFD, 0xF0, 0x04}, {0xFF, 0xFD, 0xF0, 0x04}},
        {"free format, no header of its own behind it", {0xFF, 0xFD, 0x00, 0x04}, {0xFF, 0xFD, 0x80, 0x04}},
        {"reserved rate", {0xFF, 0xFD, 0x8C, 0x04}, {0xFF, 0xFD, 0x8C, 0x04}},
        {"reserved layer", {0xFF, 0xF9, 0x80, 0x04}, {0xFF, 0xF9, 0x80, 0x04}},
    };
    constexpr size_t falseAt = 5;
    constexpr size_t streamAt = 1000;
    for (const Case& c : cases) {
        restoreLoadState();
        fake_ = test::FakeSystemLayer{};
        fake_.bind();
        fake_.stream =
            bytesWith(streamAt + 2 * layer2Length, {streamAt, streamAt + layer2Length}, layer2Header);
        std::copy(c.header.begin(), c.header.end(), fake_.stream.begin() + falseAt);
        std::copy(c.atItsEnd.begin(), c.atItsEnd.end(), fake_.stream.begin() + falseAt + layer2Length);
        ASSERT_EQ(findFrame(state.input), 1) << c.what;
        EXPECT_EQ(bitPosition(), static_cast<int32_t>(streamAt * 8 + 12)) << c.what;
        EXPECT_EQ(state.input.sync.pattern, 0xFFFC0000u) << c.what;
    }
    restoreLoadState();
    fake_ = test::FakeSystemLayer{};
    fake_.bind();
    fake_.stream = {0x00, 0xFF, 0xFD, 0x80};
    EXPECT_EQ(findFrame(state.input), 0);
    EXPECT_FALSE(state.input.sync.learnt);
}

// A stream that is one frame long ends exactly where the frame does.
TEST_F(FrameSyncTest, TheStreamsEndConfirmsAFrameThatEndsExactlyThere)
{
    fake_.stream = bytesWith(layer2Length, {0}, layer2Header);
    EXPECT_EQ(findFrame(state.input), 1);
    restoreLoadState();
    fake_ = test::FakeSystemLayer{};
    fake_.bind();
    fake_.stream = bytesWith(layer2Length + 1, {0}, layer2Header);
    EXPECT_EQ(findFrame(state.input), 0);
}

// What a stream may change from frame to frame does not hide a frame; another
// layer, sampling rate or version is another stream and is passed over.
TEST_F(FrameSyncTest, LearntPatternKeepsOnlyWhatIdentifiesTheStream)
{
    struct Case {
        std::vector<uint8_t> header;
        bool found;
    };
    const Case cases[] = {
        {{0xFF, 0xFC, 0x80, 0x04}, true},   // CRC on
        {{0xFF, 0xFD, 0x92, 0xC4}, true},   // another bit rate, padding, single channel
        {{0xFF, 0xFD, 0x81, 0x4F}, true},   // private bit, joint stereo, emphasis
        {{0xFF, 0xFB, 0x80, 0x04}, false},  // Layer III
        {{0xFF, 0xFD, 0x84, 0x04}, false},  // 48 kHz
        {{0xFF, 0xF5, 0x80, 0x04}, false},  // MPEG-2
    };
    std::vector<uint8_t> bytes = bytesWith(2 * layer2Length + 600, {0, layer2Length}, layer2Header);
    std::vector<int32_t> expected;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const size_t at = 2 * layer2Length + 100 * k;
        std::copy(cases[k].header.begin(), cases[k].header.end(), bytes.begin() + at);
        if (cases[k].found) expected.push_back(static_cast<int32_t>(at * 8 + 12));
    }
    fake_.stream = bytes;
    ASSERT_EQ(findFrame(state.input), 1);
    ASSERT_EQ(findSync(state.input), 1);
    std::vector<int32_t> found;
    while (findSync(state.input) == 1) found.push_back(bitPosition());
    EXPECT_EQ(found, expected);
}

TEST_F(FrameSyncTest, SearchStepsOverAncillaryBytesBehindAFrame)
{
    // A mono Layer I frame whose data ends inside a byte, 3 ancillary bytes, and the next frame.
    test::BitWriter frame;
    frame.put(0xFFFF, 16).put(0x80, 8).put(0xC0, 8);  // Layer I, 256 kbit/s, single channel
    frame.put(1, 4);                                  // subband 0: 2-bit codes
    for (int s = 1; s < 32; ++s) frame.put(0, 4);
    frame.put(5, 6);
    for (int t = 0; t < 12; ++t) frame.put(2, 2);
    const int frameBits = frame.bitCount();
    ASSERT_EQ(frameBits % 8, 6);
    frame.alignToByte().putBytes({0xAA, 0x55, 0xF0});
    const int nextFrameByte = frame.bitCount() / 8;
    frame.putBytes({0xFF, 0xFF, 0x80, 0xC0});
    fake_.stream = frame.bytes(64);

    ASSERT_EQ(findSync(state.input), 1);
    parseFrameHeader(state);
    deriveFrameLayout(state);
    readLayer1Allocation(state);
    readLayer1ScaleFactors(state);
    for (int t = 0; t < 12; ++t) readLayer1Samples(state);
    ASSERT_EQ(bitPosition(), frameBits);
    ASSERT_EQ(findSync(state.input), 1);
    EXPECT_EQ(bitPosition(), nextFrameByte * 8 + 12);
}

TEST_F(FrameSyncTest, ReturnsZeroAtTheEndOfAStreamWithoutSync)
{
    fake_.stream = std::vector<uint8_t>(100, 0x5A);
    EXPECT_EQ(findSync(state.input), 0);
    EXPECT_TRUE(endOfStreamSeen(state.input.ring));
    EXPECT_EQ(fake_.reads, 2);
}

// A free-format frame's length is not in its header: a header of the same
// stream within reach confirms it, and the stream keeps its bit-rate index,
// so a header with a bit rate in its data is passed over.
TEST_F(FrameSyncTest, FreeFormatStreamIsConfirmedByItsNextHeaderAndKeepsItsBitRateIndex)
{
    const std::vector<uint8_t> freeHeader = {0xFF, 0xFD, 0x00, 0x04};
    struct Case {
        size_t lead, spacing;  // frames longer than a chunk, and reaches across two seams
    };
    for (const Case c : {Case{0, 500}, Case{0, 2500}, Case{2040, 2500}, Case{1500, 4000}}) {
        restoreLoadState();
        fake_ = test::FakeSystemLayer{};
        fake_.bind();
        std::vector<uint8_t> bytes = bytesWith(
            c.lead + 3 * c.spacing, {c.lead, c.lead + c.spacing, c.lead + 2 * c.spacing}, freeHeader);
        std::copy(layer2Header.begin(), layer2Header.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(c.lead + 200));
        bytes[c.lead + 2] |= 0x01;  // the private bit tells the first frame from the others
        fake_.stream = bytes;
        ASSERT_EQ(findFrame(state.input), 1) << c.lead << " " << c.spacing;
        EXPECT_EQ(state.input.sync.mask, 0xFFFEFC00u);
        parseFrameHeader(state);
        EXPECT_EQ(state.decode.frame.header.privateBit, 1);
        int found = 0;
        while (findSync(state.input) == 1) ++found;
        EXPECT_EQ(found, 2) << c.lead << " " << c.spacing;
    }
    // Beyond the reach of the look ahead no header confirms a free-format frame.
    restoreLoadState();
    fake_ = test::FakeSystemLayer{};
    fake_.bind();
    fake_.stream = bytesWith(10000, {0, 4100, 8200}, freeHeader);
    EXPECT_EQ(findFrame(state.input), 0);
}

TEST_F(FrameSyncTest, ProbeLeavesTheReaderOnTheFirstFrame)
{
    fake_.stream = bytesWith(100 + 2 * layer2Length, {100, 100 + layer2Length}, layer2Header);
    probeFirstFrame(state);
    EXPECT_EQ(bitPosition(), 100 * 8);
    EXPECT_EQ(state.input.reader.primed, 1);
    EXPECT_TRUE(state.input.sync.learnt);
    EXPECT_EQ(state.input.sync.pattern, 0xFFFC0000u);
    EXPECT_EQ(state.decode.frame.header.bitrateIndex, 8);
    EXPECT_EQ(state.decode.frame.layout.subbandLimit, 27);

    ASSERT_EQ(findFrame(state.input), 1);
    EXPECT_EQ(bitPosition(), 100 * 8 + 12);
    EXPECT_EQ(fake_.reads, 1);

    // With the header at the chunk seam the probe reads on into the next
    // chunk, and the frame it parsed is still the first one decoded.
    for (size_t lead : {2044, 2045, 2047}) {
        restoreLoadState();
        fake_ = test::FakeSystemLayer{};
        fake_.bind();
        fake_.stream = bytesWith(lead + 2 * layer2Length, {lead, lead + layer2Length}, layer2Header);
        fake_.stream[lead + 2] |= 0x01;  // the private bit tells the first frame from the second
        probeFirstFrame(state);
        EXPECT_EQ(state.decode.frame.header.privateBit, 1) << lead;
        ASSERT_EQ(findFrame(state.input), 1) << lead;
        parseFrameHeader(state);
        EXPECT_EQ(state.decode.frame.header.privateBit, 1) << lead;
        ASSERT_EQ(findFrame(state.input), 1) << lead;
        EXPECT_EQ(findFrame(state.input), 0) << lead;
    }
}

TEST_F(FrameSyncTest, ProbeOfAStreamWithoutFramesKeepsTheHeader)
{
    state.decode.frame.header.sampleRateIndex = 1;
    fake_.stream = std::vector<uint8_t>(100, 0x00);
    probeFirstFrame(state);
    EXPECT_EQ(state.decode.frame.header.sampleRateIndex, 1);
    EXPECT_FALSE(state.input.sync.learnt);
    EXPECT_EQ(state.input.sync.pattern, bareSyncPattern);
}

TEST_F(FrameSyncTest, CrcWordIsTheSixteenBitsBehindTheHeader)
{
    fake_.stream = {0xFF, 0xFC, 0x80, 0x04, 0xBE, 0xEF, 0x12, 0x00};
    ASSERT_EQ(findSync(state.input), 1);
    parseFrameHeader(state);
    readCrcWord(state.input);
    EXPECT_EQ(state.input.sync.crcWord, 0xBEEFu);
    EXPECT_EQ(readBits(state.input, 8), 0x12u);
}

}  // namespace
}  // namespace velophon
