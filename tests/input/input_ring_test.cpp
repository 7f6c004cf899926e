// SPDX-License-Identifier: MIT
#include "input/input_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "boundary/library_state.h"
#include "input/bit_reader.h"
#include "input/frame_sync.h"
#include "input/stream_source.h"
#include "input/system_layer.h"
#include "platform/test_hooks.h"
#include "support/fake_system_layer.h"
#include "support/library_reset.h"
#include "support/system_layer_binding.h"

namespace velophon {
namespace {

// Bytes whose word k (big-endian) is 0xA0000000 + k, so every word is recognisable.
std::vector<uint8_t> numberedWords(int words)
{
    std::vector<uint8_t> bytes;
    for (int k = 0; k < words; ++k) {
        const uint32_t value = 0xA0000000u + static_cast<uint32_t>(k);
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
    return bytes;
}

class InputRingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        restoreLoadState();
        fake_ = test::FakeSystemLayer{};
        fake_.bind();
    }
    void TearDown() override
    {
        test::FakeSystemLayer::unbind();
        platform::setClockOffset(0);
    }
    // Fills the ring and the reader's cache as the first sync search does.
    void prime()
    {
        refillInputRing(state.input);
        state.input.reader.primed = 1;
        state.input.reader.reloadPending = 0;
        reloadCache(state.input);
    }
    test::FakeSystemLayer& fake_ = test::fakeSystemLayer();
};

TEST_F(InputRingTest, WordsAreStoredAsDeliveredAndReadBigEndian)
{
    fake_.stream = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    refillInputRing(state.input);
    const auto* stored = reinterpret_cast<const uint8_t*>(state.input.ring.words);
    EXPECT_EQ(stored[0], 0x12);
    EXPECT_EQ(stored[7], 0xF0);
    EXPECT_EQ(loadWord(state.input.ring, 0), 0x12345678u);
    EXPECT_EQ(loadWord(state.input.ring, 1), 0x9ABCDEF0u);
}

// The refill on word 511 finds nothing, but that word is the stream's: the end
// is seen only once a bit beyond it is consumed, at the step that consumed it.
TEST_F(InputRingTest, Stream2048BytesEndsBehindItsLastWord)
{
    struct Case {
        int32_t bitsBeyond;  // read past the last word before the next step
        bool endAtTheStepBehindIt;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{31, true}}) {
        restoreLoadState();
        fake_ = test::FakeSystemLayer{};
        fake_.bind();
        fake_.stream = numberedWords(512);
        prime();
        EXPECT_EQ(fake_.reads, 1);
        for (int k = 0; k < 511; ++k) ASSERT_EQ(readBits(state.input, 32), 0xA0000000u + k) << "word " << k;
        // Stepping onto word 511 asked for the next chunk, which was empty.
        EXPECT_EQ(fake_.reads, 2);
        EXPECT_EQ(state.input.ring.validWords, 0);
        EXPECT_FALSE(endOfStreamSeen(state.input.ring));
        if (c.bitsBeyond == 0) {
            EXPECT_EQ(readBits(state.input, 32), 0xA00001FFu);
        } else {
            EXPECT_EQ(readBits(state.input, 32 - c.bitsBeyond), 0xA00001FFu >> c.bitsBeyond);
            EXPECT_FALSE(endOfStreamSeen(state.input.ring));
            readBits(state.input, c.bitsBeyond + 1);  // steps past word 511 with a bit consumed beyond it
        }
        EXPECT_EQ(endOfStreamSeen(state.input.ring), c.endAtTheStepBehindIt) << c.bitsBeyond;
        // Whatever is read next lies beyond the stream; the next step shows it.
        readBits(state.input, 32);
        EXPECT_TRUE(endOfStreamSeen(state.input.ring));
        EXPECT_EQ(fake_.reads, 2);
    }
}

// A look ahead across the ring's end reads the next chunks early; the refills
// then take them, so the reader sees every word once and in order.
TEST_F(InputRingTest, LookAheadReadsChunksEarlyAndTheRefillsTakeThem)
{
    fake_.stream = numberedWords(3 * 512 + 7);
    prime();
    readBits(state.input, 32);
    readBits(state.input, 8);  // the reader at byte 5
    uint8_t byte = 0;
    ASSERT_TRUE(streamByteAhead(state.input, 2048 - 5, byte));  // word 512's first byte
    EXPECT_EQ(byte, 0xA0);
    ASSERT_TRUE(streamByteAhead(state.input, 2048 - 5 + 3, byte));
    EXPECT_EQ(byte, 0x00);  // 0xA0000200's last byte
    EXPECT_EQ(fake_.reads, 2);
    ASSERT_TRUE(streamByteAhead(state.input, lookAheadReach - 1, byte));
    EXPECT_EQ(fake_.reads, 3);
    readBits(state.input, 24);
    for (uint32_t k = 2; k < 3 * 512 + 7; ++k)
        ASSERT_EQ(readBits(state.input, 32), 0xA0000000u + k) << "word " << k;
    // The short last chunk reads as its words and zeros behind them.
    for (int k = 7; k < 512; ++k) ASSERT_EQ(readBits(state.input, 32), 0u) << "word " << k;
    EXPECT_FALSE(endOfStreamSeen(state.input.ring));
    readBits(state.input, 1);
    readBits(state.input, 32);
    EXPECT_TRUE(endOfStreamSeen(state.input.ring));
    EXPECT_EQ(fake_.reads, 5);
}

// A last read of 1 to 3 bytes is a chunk: its bytes are read, zeros behind.
TEST_F(InputRingTest, LastReadOfOneToThreeBytesIsAChunk)
{
    for (int extra : {1, 2, 3}) {
        restoreLoadState();
        fake_ = test::FakeSystemLayer{};
        fake_.bind();
        fake_.stream = numberedWords(512);
        for (int i = 0; i < extra; ++i) fake_.stream.push_back(static_cast<uint8_t>(0xC1 + i));
        prime();
        for (int k = 0; k < 512; ++k) ASSERT_EQ(readBits(state.input, 32), 0xA0000000u + k) << "word " << k;
        EXPECT_FALSE(endOfStreamSeen(state.input.ring));
        EXPECT_EQ(state.input.ring.chunkBytes, extra);
        const uint32_t expected[] = {0, 0xC1000000u, 0xC1C20000u, 0xC1C2C300u};
        EXPECT_EQ(readBits(state.input, 32), expected[extra]);
        EXPECT_FALSE(endOfStreamSeen(state.input.ring));
    }
}

TEST_F(InputRingTest, DryRingKeepsTheReaderInsideTheRing)
{
    fake_.stream = numberedWords(512);
    prime();
    for (int k = 0; k < 5000; ++k) readBits(state.input, 29);
    EXPECT_TRUE(endOfStreamSeen(state.input.ring));
    EXPECT_GE(state.input.reader.wordIndex, 0);
    EXPECT_LT(state.input.reader.wordIndex, ringWords);
    // No further chunk is asked for once the ring is dry.
    EXPECT_EQ(fake_.reads, 2);
}

TEST_F(InputRingTest, Stream100BytesIsReadAsAWholeChunkWithZerosBehind)
{
    fake_.stream = numberedWords(25);
    EXPECT_EQ(readStreamWords(state.input, ringWords), 25);
    state.input.ring.validWords = 0;
    fake_.readPosition = 0;
    prime();
    EXPECT_EQ(state.input.ring.validWords, 512);
    EXPECT_FALSE(endOfStreamSeen(state.input.ring));
    for (int k = 0; k < 25; ++k) ASSERT_EQ(readBits(state.input, 32), 0xA0000000u + k);
    for (int k = 25; k < 512; ++k) ASSERT_EQ(readBits(state.input, 32), 0u) << "word " << k;
    EXPECT_FALSE(endOfStreamSeen(state.input.ring));
    readBits(state.input, 1);
    readBits(state.input, 32);
    EXPECT_TRUE(endOfStreamSeen(state.input.ring));
}

TEST_F(InputRingTest, ShortReadCountsAsAWholeChunkWithZerosBehindTheData)
{
    fake_.stream = numberedWords(1024);
    refillInputRing(state.input);
    fake_.chunkLimit = 2047;
    EXPECT_EQ(readStreamWords(state.input, ringWords), 511);
    fake_.readPosition = ringBytes;
    refillInputRing(state.input);
    EXPECT_EQ(state.input.ring.validWords, 512);
    EXPECT_FALSE(endOfStreamSeen(state.input.ring));
    EXPECT_EQ(loadWord(state.input.ring, 510), 0xA00003FEu);
    // The missing last byte is zero, not the byte the previous chunk left there.
    EXPECT_EQ(loadWord(state.input.ring, 511), 0xA0000300u);
}

int32_t failingRead(void*, int32_t)
{
    return -1;
}

TEST_F(InputRingTest, ErrorResultCountsAsADeliveredChunkButNeverAsMoreThanAsked)
{
    SystemLayer table = boundSystemLayer;
    table.readStream = failingRead;
    bindSystemLayer(table);
    EXPECT_EQ(readStreamWords(state.input, ringWords), ringWords);
    refillInputRing(state.input);
    EXPECT_EQ(state.input.ring.validWords, 512);
    EXPECT_FALSE(endOfStreamSeen(state.input.ring));
}

// A read during which the clock moves on 40 ms.
int32_t slowRead(void*, int32_t bytes)
{
    static platform::DWORD offset = 0;
    offset += 40;
    platform::setClockOffset(0xFFFFFFFFu - 10 + offset);
    return bytes;
}

TEST_F(InputRingTest, ReadsAreTimedOnlyWhileBenchmarkTimingIsSet)
{
    SystemLayer table = boundSystemLayer;
    table.readStream = slowRead;
    bindSystemLayer(table);
    platform::setClockOffset(0xFFFFFFFFu - 10);  // the clock wraps during the reads
    state.input.source.readTimeMs = 7;
    readStreamWords(state.input, ringWords);
    refillInputRing(state.input);
    EXPECT_EQ(state.input.source.readTimeMs, 7u);

    state.input.source.benchmarkTiming = 1;
    state.input.source.readTimeMs = 0;
    readStreamWords(state.input, ringWords);
    refillInputRing(state.input);
    EXPECT_GE(state.input.source.readTimeMs, 80u);
    EXPECT_LT(state.input.source.readTimeMs, 1000000u);  // wrap-around difference, not 2^32 - x
}

TEST_F(InputRingTest, NothingIsReadAfterResetUntilTheFirstSyncSearch)
{
    fake_.stream = {0xFF, 0xFD, 0x80, 0x04};
    state.input.reader.bitOffset = 17;
    state.input.reader.wordIndex = 300;
    state.input.ring.endOfStream.store(1);
    resetInput(state.input);
    EXPECT_EQ(fake_.reads, 0);
    EXPECT_FALSE(endOfStreamSeen(state.input.ring));
    EXPECT_EQ(state.input.ring.validWords, 512);
    ASSERT_EQ(findSync(state.input), 1);
    EXPECT_EQ(fake_.reads, 1);
    // Ring word 0, bit 0 is the first position examined.
    EXPECT_EQ(state.input.reader.wordIndex, 0);
    EXPECT_EQ(state.input.reader.bitOffset, 12);
}

TEST_F(InputRingTest, OpenUsesTheSelectorOfTheStreamKindAndForgetsTheAllocationTable)
{
    struct Case {
        int32_t systemStreamMode;
        int32_t openResult;
        uint32_t selector;
        int32_t result;
    };
    for (const Case& c : {Case{1, 5, 0x88888889u, 1}, Case{0, 5, 0u, 1}, Case{0, -1, 0u, 0}}) {
        restoreLoadState();
        fake_ = test::FakeSystemLayer{};
        fake_.bind();
        fake_.openResult = c.openResult;
        std::snprintf(state.boundary.streamPath, sizeof state.boundary.streamPath, "%s", "/music/a.mp2");
        state.input.source.systemStreamMode = c.systemStreamMode;
        state.decode.frame.layout.allocTableId = 2;
        state.decode.frame.layout.allocTable = &layer2AllocTables[2];
        EXPECT_EQ(openInputStream(state, state.boundary.streamPath), c.result);
        EXPECT_EQ(state.input.source.streamHandle, c.openResult);
        ASSERT_EQ(fake_.openSelectors.size(), 1u);
        EXPECT_EQ(fake_.openSelectors[0], c.selector);
        EXPECT_EQ(fake_.openedPaths[0], "/music/a.mp2");
        EXPECT_EQ(state.decode.frame.layout.allocTableId, -1);
        EXPECT_EQ(state.decode.frame.layout.allocTable, nullptr);
        EXPECT_EQ(fake_.reads, 0);
    }
}

TEST_F(InputRingTest, AttachAndCloseTouchOnlyTheirFields)
{
    state.decode.frame.layout.allocTableId = 1;
    EXPECT_EQ(attachExternalStream(state), 1);
    EXPECT_EQ(state.input.source.systemStreamMode, 0);
    EXPECT_EQ(state.decode.frame.layout.allocTableId, -1);
    EXPECT_EQ(fake_.opens, 0);

    state.input.source.streamHandle = 9;
    closeInputStream(state.input.source);
    EXPECT_EQ(fake_.closes, 1);
    EXPECT_EQ(state.input.source.streamHandle, -1);

    state.input.source.systemStreamMode = 1;
    clearSystemStreamMode(state.input.source);
    EXPECT_EQ(state.input.source.systemStreamMode, 0);
}

}  // namespace
}  // namespace velophon
