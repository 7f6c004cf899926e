#include "input/frame_sync.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "boundary/library_state.h"
#include "decode/frame_header.h"
#include "decode/layer1.h"
#include "decode/layer12_bit_writer.h"
#include "input/bit_reader.h"
#include "input/input_ring.h"
#include "support/fake_stream_test.h"
#include "support/fake_system_layer.h"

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
    ASSERT_EQ(findSync(), 1);
    for (const Case& c : cases) {
        state.input.reader.bitOffset = c.start;
        const int32_t wordBefore = state.input.reader.wordIndex;
        ASSERT_EQ(findSync(), 1);
        const int32_t after = c.examined + 12;
        EXPECT_EQ(state.input.reader.bitOffset, after % 32) << "start " << c.start;
        EXPECT_EQ(state.input.reader.wordIndex, wordBefore + after / 32) << "start " << c.start;
    }
}

TEST_F(FrameSyncTest, AlignsOffset9To16Not8)
{
    // Sync fields at bytes 1 and 2 (FF FF F0): the one at byte 2 is the first examined from bit 9.
    fake_.stream = {0x00, 0xFF, 0xFF, 0xF0, 0x00, 0x00, 0x00, 0x00};
    ASSERT_EQ(findSync(), 1);
    EXPECT_EQ(bitPosition(), 8 + 12);
    state.input.reader.bitOffset = 9;
    ASSERT_EQ(findSync(), 1);
    EXPECT_EQ(bitPosition(), 16 + 12);
}

TEST_F(FrameSyncTest, LearnsThePatternOnlyWhenTheSyncFieldStartsInTheCurrentWord)
{
    struct Case {
        size_t byteOffset;
        int32_t learnt;
    };
    for (const Case& c : {Case{0, 0xFFFD}, Case{1, 0xFFFD}, Case{2, 0xFFFD}, Case{3, -1}, Case{8, 0xFFFD}}) {
        restoreLoadState();
        fake_ = test::FakeSystemLayer{};
        fake_.stream = bytesWith(40, {c.byteOffset}, {0xFF, 0xFD, 0x80, 0x04});
        ASSERT_EQ(findSync(), 1);
        EXPECT_EQ(learnSyncWord(), c.learnt) << "frame at byte " << c.byteOffset;
    }
}

TEST_F(FrameSyncTest, SyncFieldAtBit24IsNotLearntButTheNextFrameAtBit0Is)
{
    fake_.stream = bytesWith(40, {3, 8}, {0xFF, 0xFD, 0x80, 0x04});
    ASSERT_EQ(findSync(), 1);
    EXPECT_EQ(state.input.reader.bitOffset, 4);
    installSyncWord(learnSyncWord());
    EXPECT_EQ(state.input.sync.syncWord, 0xFFF);
    EXPECT_EQ(state.input.sync.syncWidth, 12);
    ASSERT_EQ(findSync(), 1);
    EXPECT_EQ(state.input.reader.bitOffset, 12);
    installSyncWord(learnSyncWord());
    EXPECT_EQ(state.input.sync.syncWord, 0xFFFD);
    EXPECT_EQ(state.input.sync.syncWidth, 16);
}

TEST_F(FrameSyncTest, LearntPatternPassesOverAFrameWithAnotherCrcSetting)
{
    // Layer II with CRC (FF FC) at byte 0, without CRC (FF FD) at byte 8, with CRC again at 16.
    std::vector<uint8_t> bytes = bytesWith(40, {0, 16}, {0xFF, 0xFC, 0x80, 0x04});
    bytes[8] = 0xFF;
    bytes[9] = 0xFD;
    fake_.stream = bytes;
    ASSERT_EQ(findSync(), 1);
    installSyncWord(learnSyncWord());
    ASSERT_EQ(state.input.sync.syncWord, 0xFFFC);
    ASSERT_EQ(findSync(), 1);
    EXPECT_EQ(bitPosition(), 16 * 8 + 12);
    // Only the 12 sync bits were consumed: the header goes on from the ID bit.
    parseFrameHeader();
    EXPECT_EQ(state.decode.frame.header.layer, 2);
    EXPECT_EQ(state.decode.frame.header.crcPresent, 1);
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

    ASSERT_EQ(findSync(), 1);
    parseFrameHeader();
    deriveFrameLayout();
    readLayer1Allocation();
    readLayer1ScaleFactors();
    for (int t = 0; t < 12; ++t) readLayer1Samples();
    ASSERT_EQ(bitPosition(), frameBits);
    ASSERT_EQ(findSync(), 1);
    EXPECT_EQ(bitPosition(), nextFrameByte * 8 + 12);
}

TEST_F(FrameSyncTest, ReturnsZeroAtTheEndOfAStreamWithoutSync)
{
    fake_.stream = std::vector<uint8_t>(100, 0x5A);
    EXPECT_EQ(findSync(), 0);
    EXPECT_TRUE(endOfStreamSeen(state.input.ring));
    EXPECT_EQ(fake_.reads, 2);
}

TEST_F(FrameSyncTest, ProbeAtByte100RewindsSoTheFrameIsFoundAgain)
{
    fake_.stream = bytesWith(300, {100}, {0xFF, 0xFD, 0x80, 0x04});
    probeFirstFrame();
    EXPECT_EQ(state.input.reader.wordIndex, 0);
    EXPECT_EQ(state.input.reader.bitOffset, 0);
    EXPECT_EQ(state.input.reader.primed, 1);
    EXPECT_EQ(state.input.reader.reloadPending, 1);
    EXPECT_EQ(state.input.sync.syncWord, 0xFFFD);
    EXPECT_EQ(state.input.sync.syncWidth, 16);
    EXPECT_EQ(state.decode.frame.header.bitrateIndex, 8);
    EXPECT_EQ(state.decode.frame.layout.subbandLimit, 27);

    ASSERT_EQ(findSync(), 1);
    EXPECT_EQ(bitPosition(), 100 * 8 + 12);
    EXPECT_EQ(fake_.reads, 1);
}

TEST_F(FrameSyncTest, ProbeOfAStreamWithoutFramesKeepsTheHeader)
{
    state.decode.frame.header.sampleRateIndex = 1;
    fake_.stream = std::vector<uint8_t>(100, 0x00);
    probeFirstFrame();
    EXPECT_EQ(state.decode.frame.header.sampleRateIndex, 1);
    EXPECT_EQ(state.input.sync.syncWord, 0xFFF);
}

TEST_F(FrameSyncTest, CrcWordIsTheSixteenBitsBehindTheHeader)
{
    fake_.stream = {0xFF, 0xFC, 0x80, 0x04, 0xBE, 0xEF, 0x12, 0x00};
    ASSERT_EQ(findSync(), 1);
    parseFrameHeader();
    readCrcWord();
    EXPECT_EQ(state.input.sync.crcWord, 0xBEEFu);
    EXPECT_EQ(readBits(8), 0x12u);
}

}  // namespace
}  // namespace velophon
