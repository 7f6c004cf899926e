// SPDX-License-Identifier: MIT
#include "input/bit_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "boundary/library_state.h"
#include "input/input_ring.h"
#include "support/fake_stream_test.h"
#include "support/fake_system_layer.h"

namespace velophon {
namespace {

// Tests reading, peeking and skipping bit fields of 0 to 32 bits, highest bit first, across word
// and chunk borders. Each test hands its bytes to serve, which puts them behind the fake system
// layer, fills the ring and then loads the reader's cached words; that order matters, as each step
// uses the one before. The tests then check the values returned and, where it matters, the
// reader's position and cache.
class BitReaderTest : public test::FakeStreamTest {
protected:
    void serve(std::vector<uint8_t> bytes)
    {
        fake_.stream = std::move(bytes);
        refillInputRing(state.input);
        state.input.reader.primed = 1;
        state.input.reader.reloadPending = 0;
        reloadCache(state.input);
    }
};

TEST_F(BitReaderTest, Read32AtOffset0ReturnsCurrentWordAndStepsOneWord)
{
    serve({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x0F, 0x1E, 0x2D, 0x3C});
    EXPECT_EQ(readBits(state.input, 32), 0x12345678u);
    EXPECT_EQ(state.input.reader.wordIndex, 1);
    EXPECT_EQ(state.input.reader.bitOffset, 0);
    EXPECT_EQ(state.input.reader.currentWord, 0x9ABCDEF0u);
    EXPECT_EQ(state.input.reader.nextWord, 0x0F1E2D3Cu);
}

TEST_F(BitReaderTest, Read32AtOffset31JoinsTheLastBitWithTheNextWord)
{
    serve({0x00, 0x00, 0x00, 0x01, 0x9A, 0xBC, 0xDE, 0xF0});
    // One bit of word 0 is left, so the read must span two words; it ends at bit 31 + 32 = 63,
    // which is bit 31 of word 1.
    skipBits(state.input, 31);
    // Last bit 1 of word 0, then the top 31 bits of 0x9ABCDEF0.
    EXPECT_EQ(readBits(state.input, 32), 0x80000000u | (0x9ABCDEF0u >> 1));
    EXPECT_EQ(state.input.reader.wordIndex, 1);
    EXPECT_EQ(state.input.reader.bitOffset, 31);
}

TEST_F(BitReaderTest, PeekConsumesNothingAndZeroWidthReadsNothing)
{
    // 0xC5 is 1100 0101: the peek sees 110, and the reads then take 1, 1000 and 101.
    serve({0xC5, 0x00, 0x00, 0x00});
    EXPECT_EQ(peekBits(state.input, 3), 6u);
    EXPECT_EQ(peekBits(state.input, 3), 6u);
    EXPECT_EQ(peekBits(state.input, 0), 0u);
    EXPECT_EQ(readBits(state.input, 0), 0u);
    EXPECT_EQ(state.input.reader.bitOffset, 0);
    EXPECT_EQ(readBit(state.input), 1u);
    EXPECT_EQ(readBits(state.input, 4), 0x8u);
    EXPECT_EQ(readBits(state.input, 3), 0x5u);
}

// Fields of random widths across three chunks, compared with a bit-by-bit
// reading of the same bytes: every offset, every width and both refills.
TEST_F(BitReaderTest, RandomFieldsAcrossChunksMatchBitByBitReading)
{
    std::mt19937 random(1234);
    // The 100 bytes beyond three chunks are never fetched, so the end of the stream must still be
    // unseen at the end.
    std::vector<uint8_t> bytes(3 * ringBytes + 100);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    serve(bytes);
    // Position 10, for example, is bit 5 of byte 1, counted from the lowest.
    auto bitAt = [&](uint64_t position) { return (bytes[position / 8] >> (7 - position % 8)) & 1u; };
    uint64_t position = 0;
    // Stop before the last chunk runs dry: bits of a dry ring have no meaning.
    while (position + 32 < 3 * ringBytes * 8 - 64) {
        const int width = 1 + static_cast<int>(random() % 32);
        uint32_t expected = 0;
        for (int i = 0; i < width; ++i) expected = expected << 1 | bitAt(position + i);
        // Half of the fields go through a peek and a skip, which must move the reader just as a
        // read does.
        if (random() % 2 == 0) {
            ASSERT_EQ(peekBits(state.input, width), expected) << "at bit " << position;
            skipBits(state.input, width);
        } else {
            ASSERT_EQ(readBits(state.input, width), expected) << "at bit " << position << ", width " << width;
        }
        position += width;
    }
    // The first of the three reads is the one in serve; the loop causes the other two.
    EXPECT_EQ(fake_.reads, 3);
    EXPECT_FALSE(endOfStreamSeen(state.input.ring));
}

}  // namespace
}  // namespace velophon
