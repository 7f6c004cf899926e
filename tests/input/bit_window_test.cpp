// SPDX-License-Identifier: MIT
#include "input/bit_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "boundary/library_state.h"
#include "input/bit_reader.h"
#include "input/input_ring.h"
#include "support/fake_system_layer.h"
#include "support/library_reset.h"

namespace velophon {
namespace {

struct ReaderSnapshot {
    int32_t wordIndex;
    int32_t bitOffset;
    uint32_t currentWord;
    uint32_t nextWord;
    int32_t validWords;
    bool ended;
    int reads;
    bool operator==(const ReaderSnapshot&) const = default;
};

// The same field widths read once through readBits and once through windows
// opened and released at random points; values, reader and ring must agree.
class BitWindowTest : public ::testing::Test {
protected:
    void TearDown() override { test::FakeSystemLayer::unbind(); }

    void serve(const std::vector<uint8_t>& bytes)
    {
        restoreLoadState();
        fake_ = test::FakeSystemLayer{};
        fake_.bind();
        fake_.stream = bytes;
        refillInputRing(state.input);
        state.input.reader.primed = 1;
        state.input.reader.reloadPending = 0;
        reloadCache(state.input);
    }

    ReaderSnapshot snapshot() const
    {
        const BitReader& r = state.input.reader;
        return {r.wordIndex,
                r.bitOffset,
                r.currentWord,
                r.nextWord,
                state.input.ring.validWords,
                endOfStreamSeen(state.input.ring),
                fake_.reads};
    }

    // Widths 0..32 from seed; runs of windowed reads up to 40 fields long.
    void compare(const std::vector<uint8_t>& bytes, int fields, uint32_t seed)
    {
        std::vector<int32_t> widths(fields);
        std::mt19937 random(seed);
        for (int32_t& w : widths) w = static_cast<int32_t>(random() % 33);

        serve(bytes);
        std::vector<uint32_t> expected;
        for (int32_t w : widths) expected.push_back(readBits(state.input, w));
        const ReaderSnapshot expectedEnd = snapshot();

        serve(bytes);
        size_t i = 0;
        while (i < widths.size()) {
            const size_t run = 1 + random() % 40;
            BitWindow window(state.input);
            for (size_t k = 0; k < run && i < widths.size(); ++k, ++i)
                ASSERT_EQ(window.read(widths[i]), expected[i]) << "field " << i << ", width " << widths[i];
            window.release();
        }
        EXPECT_EQ(snapshot(), expectedEnd);
    }

    test::FakeSystemLayer& fake_ = test::fakeSystemLayer();
};

TEST_F(BitWindowTest, RandomFieldsAcrossRefillsMatchReadBits)
{
    std::mt19937 random(99);
    std::vector<uint8_t> bytes(3 * ringBytes + 100);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    // About 2.5 chunks of bits: two refills at the ring's last word, no dry ring.
    compare(bytes, 2 * 2650, 5);
}

TEST_F(BitWindowTest, ReadsPastTheEndOfTheStreamStepLikeReadBits)
{
    std::vector<uint8_t> bytes(ringBytes + 40);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    // Far beyond the data: the ring runs dry and the reader cycles inside it.
    compare(bytes, 4000, 17);
    EXPECT_TRUE(endOfStreamSeen(state.input.ring));
}

TEST_F(BitWindowTest, ReleaseWithoutReadsLeavesTheReaderAsItWas)
{
    serve({0xA5, 0x5A, 0xFF, 0x00, 0x12, 0x34, 0x56, 0x78});
    skipBits(state.input, 13);
    const ReaderSnapshot before = snapshot();
    BitWindow window(state.input);
    EXPECT_EQ(window.read(0), 0u);
    window.release();
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(readBits(state.input, 19), 0x2FF00u);  // the low 19 bits of 0xA55AFF00
}

}  // namespace
}  // namespace velophon
