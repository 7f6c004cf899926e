// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <random>

#include "boundary/library_state.h"
#include "boundary/stream_reset.h"
#include "decode/frame_header.h"
#include "input/main_data_reservoir.h"
#include "layer3_reservoir_bits.h"
#include "support/library_reset.h"

namespace velophon {
namespace {

// The tests work on the reservoir inside the global state, the same one that storeBytes and
// storeBits fill. State is therefore shared between tests, and SetUp restores it first so that
// positions and bit counts can be compared with absolute numbers.
class Reservoir : public ::testing::Test {
protected:
    void SetUp() override { restoreLoadState(); }
    MainDataReservoir& reservoir = state.input.reservoir;
};

TEST_F(Reservoir, GetBitsFiveWithThreeLeftJoinsTwoBytes)
{
    // The spaces are dropped, which leaves the bytes 10110101 and 11000000. The first read leaves
    // 101 of byte 0; the second joins it with the top two bits of byte 1 to 10111 and leaves 6
    // bits there.
    test::storeBits("10110 101 11 000000");
    EXPECT_EQ(reservoir.getBits(5), 0b10110u);
    ASSERT_EQ(reservoir.bitsLeft, 3);
    EXPECT_EQ(reservoir.getBits(5), 0b10111u);
    EXPECT_EQ(reservoir.readPos, 1);
    EXPECT_EQ(reservoir.bitsLeft, 6);
    EXPECT_EQ(reservoir.bitsConsumed(), 10);
}

TEST_F(Reservoir, GetBitsZeroReadsNothing)
{
    test::storeBits("11111111");
    // Starting inside a byte makes a change of any counter visible, which a fresh reservoir might
    // hide.
    reservoir.getBits(3);
    const MainDataReservoir before = reservoir;
    EXPECT_EQ(reservoir.getBits(0), 0u);
    EXPECT_EQ(reservoir.readPos, before.readPos);
    EXPECT_EQ(reservoir.bitsLeft, before.bitsLeft);
    EXPECT_EQ(reservoir.bitsRead, before.bitsRead);
}

TEST_F(Reservoir, ByteStepIsLazyAtAByteBoundary)
{
    test::storeBits("10000001 01000000");
    EXPECT_EQ(reservoir.getBits(8), 0x81u);
    // The used-up byte stays current with no bits left; the step to byte 1 waits for the next
    // read.
    EXPECT_EQ(reservoir.readPos, 0);
    EXPECT_EQ(reservoir.bitsLeft, 0);
    EXPECT_EQ(reservoir.getBit(), 0u);
    EXPECT_EQ(reservoir.getBit(), 1u);
    EXPECT_EQ(reservoir.readPos, 1);
}

TEST_F(Reservoir, RewindEightAfterAWholeByteRereadsIt)
{
    test::storeBits("10100101 11110000");
    ASSERT_EQ(reservoir.getBits(8), 0xA5u);
    reservoir.rewindBits(8);
    // Position 0 is expressed here as byte -1 with nothing left, since 8 * -1 + 8 - 0 = 0. The
    // next read steps forward to byte 0, so a readPos of -1 is a valid state and not an error
    // mark.
    EXPECT_EQ(reservoir.readPos, -1);
    EXPECT_EQ(reservoir.bitsLeft, 0);
    EXPECT_EQ(reservoir.bitsConsumed(), 0);
    EXPECT_EQ(reservoir.getBits(8), 0xA5u);
    EXPECT_EQ(reservoir.getBits(8), 0xF0u);
}

TEST_F(Reservoir, ReadAcrossTheSeamReturnsBytesInStreamOrder)
{
    // Fills all but the last byte of the 4096-byte store. The index into the store wraps while
    // writePos keeps counting, so the two bytes after this loop fall on both sides of the seam.
    for (int i = 0; i < 4095; ++i) reservoir.putByte(0);
    reservoir.putByte(0xAB);  // position 4095: last byte of the store
    reservoir.putByte(0xCD);  // position 4096: first byte of the store
    EXPECT_EQ(reservoir.store[4095], 0xAB);
    EXPECT_EQ(reservoir.store[0], 0xCD);
    EXPECT_EQ(reservoir.writePos, 4097);

    // 32760 bits are 4095 whole bytes. Four more bits use up the A of 0xAB, so the 12-bit read has
    // to take B from the end of the store and CD from its start.
    reservoir.getBits(32760);  // to position 4095
    reservoir.getBits(4);
    EXPECT_EQ(reservoir.getBits(12), 0xBCDu);
    EXPECT_EQ(reservoir.readPos, 4096);
}

TEST_F(Reservoir, GetBitsAboveThirtyTwoOnlySkips)
{
    test::storeBits("00000000 00000000 00000000 00000000 00000000 1");
    // The returned value is left unchecked because 40 bits do not fit in it; what counts is that
    // the position moves past the five zero bytes to the single 1.
    reservoir.getBits(40);
    EXPECT_EQ(reservoir.bitsConsumed(), 40);
    EXPECT_EQ(reservoir.getBit(), 1u);
}

// Random reads and rewinds against a plain bit-by-bit reading of the bytes;
// the counters keep bitsRead = 8 * readPos + 8 - bitsLeft throughout.
TEST_F(Reservoir, RandomReadsAndRewindsMatchTheBitString)
{
    // A fixed seed gives the same bytes and steps on every run, so a reported step number can be
    // reproduced.
    std::mt19937 random(11);
    std::vector<uint8_t> bytes(600);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    test::storeBytes(bytes);
    // Position 0 is the top bit of byte 0. Position 10, for example, is byte 1 shifted right by 7
    // - 2 = 5.
    auto bitAt = [&](int32_t position) { return (bytes[position / 8] >> (7 - position % 8)) & 1u; };

    int32_t position = 0;
    for (int step = 0; step < 2000; ++step) {
        // A rewind goes back at most 19 bits, so waiting for position 20 keeps the position from
        // falling below zero.
        if (random() % 4 == 0 && position >= 20) {
            const int32_t back = static_cast<int32_t>(random() % 20);
            reservoir.rewindBits(back);
            position -= back;
        } else {
            const uint32_t n = static_cast<uint32_t>(random() % 33);
            // Ends the walk before a read would pass the 600 stored bytes, where bitAt has nothing
            // to compare with.
            if (position + static_cast<int32_t>(n) > 8 * 600) break;
            uint32_t expected = 0;
            for (uint32_t k = 0; k < n; ++k)
                expected = (expected << 1) | bitAt(position + static_cast<int32_t>(k));
            ASSERT_EQ(reservoir.getBits(n), expected) << "step " << step;
            position += static_cast<int32_t>(n);
        }
        ASSERT_EQ(reservoir.bitsConsumed(), position);
        // At position 10, readPos is 1 and bitsLeft is 6, which gives 8 + 8 - 6 = 10. A byte
        // boundary has two forms that both satisfy this: 0 bits left of the byte before it, or 8
        // bits left of the byte after it.
        ASSERT_EQ(reservoir.bitsRead, 8 * reservoir.readPos + 8 - reservoir.bitsLeft);
        ASSERT_GE(reservoir.bitsLeft, 0);
        ASSERT_LE(reservoir.bitsLeft, 8);
    }
}

TEST_F(Reservoir, MainDataResetClearsStoreAndRequestsOverlapReset)
{
    test::storeBits("11111111 1111");
    reservoir.getBits(5);
    // Cleared beforehand so that the final check proves the reset raised the flag. The read above
    // likewise moves the counters off their starting values.
    state.decode.layer3.overlap.overlapResetPending = false;
    resetMainData(state);
    EXPECT_EQ(reservoir.store[0], 0);
    EXPECT_EQ(reservoir.store[1], 0);
    EXPECT_EQ(reservoir.writePos, 0);
    EXPECT_EQ(reservoir.readPos, 0);
    EXPECT_EQ(reservoir.bitsLeft, 8);
    EXPECT_EQ(reservoir.bitsRead, 0);
    EXPECT_EQ(reservoir.frameStart, 0);
    EXPECT_TRUE(state.decode.layer3.overlap.overlapResetPending);
}

// Inputs of one size computation; expected is in bytes and may be negative.
struct SizeCase {
    int32_t bitrateIndex, sampleRateIndex, paddingBit, crcPresent, channels, expected;
};

TEST(MainDataSize, FollowsRateSizeLessHeaderCrcAndSideInfo)
{
    // The frame size is 144 * bit rate / sample rate rounded down, plus the padding byte. The
    // first case gives 144 * 128000 / 44100 = 417.96, so 417, less 4 header bytes and 32 bytes of
    // side information; one channel has 17 bytes, and a CRC takes 2 more. Results below zero are
    // returned as they are, so a caller has to expect them.
    const SizeCase cases[] = {
        {9, 0, 0, 0, 2, 417 - 4 - 32},          // 128 kbit/s, 44.1 kHz, stereo
        {5, 1, 1, 1, 1, 192 + 1 - 4 - 2 - 17},  // 64 kbit/s, 48 kHz, mono, padding, CRC
        {14, 2, 0, 0, 2, 1440 - 4 - 32},        // 320 kbit/s, 32 kHz
        {1, 0, 0, 0, 1, 104 - 4 - 17},          // 32 kbit/s, 44.1 kHz: 104.49 rounds down
        {9, 3, 0, 0, 2, 417 - 4 - 32},          // reserved rate index sized as 44.1 kHz
        {0, 0, 0, 0, 2, -36},                   // free format: nothing to store
        {15, 0, 1, 1, 1, 1 - 4 - 2 - 17},       // forbidden index reads as 0 kbit/s
    };
    for (const SizeCase& c : cases) {
        EXPECT_EQ(mainDataSizeFor(c.bitrateIndex, c.sampleRateIndex, c.paddingBit, c.crcPresent, c.channels),
                  c.expected)
            << "bitrate index " << c.bitrateIndex << ", rate index " << c.sampleRateIndex;
    }
}

}  // namespace
}  // namespace velophon

namespace velophon {
namespace {

// Frames of 32 kbit/s at 48 kHz, one channel, no CRC: 96 - 4 - 17 = 75
// main-data bytes each. The input holds only main data: loadFrame is called
// with the reader standing where the side information would have ended.
constexpr int32_t frameBytes = 75;

// Feeds loadFrame from the fake system layer and reads the result back from the reservoir in the
// global state. The header set in SetUp matters to mainDataSize; loadFrame is handed its byte
// count directly. The fake is bound by serveInput in each test and has to be unbound afterwards,
// or it would stay in place for later tests.
class ReservoirLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        restoreLoadState();
        FrameHeader& header = state.decode.frame.header;
        header.bitrateIndex = 1;
        header.sampleRateIndex = 1;
        state.decode.frame.layout.channels = 1;
    }
    void TearDown() override { test::FakeSystemLayer::unbind(); }

    // Byte j of frame k.
    static uint8_t frameByte(int k, int j) { return static_cast<uint8_t>(k * 37 + j * 5 + 1); }
    // Values step by 5 modulo 256, so no two bytes within a frame are equal and a read from the
    // wrong offset shows. Byte 2 of frame 1 is 37 + 10 + 1 = 48.
    static std::vector<uint8_t> frames(int count)
    {
        std::vector<uint8_t> bytes;
        for (int k = 0; k < count; ++k) {
            for (int j = 0; j < frameBytes; ++j) bytes.push_back(frameByte(k, j));
        }
        return bytes;
    }
    MainDataReservoir& reservoir = state.input.reservoir;
};

TEST_F(ReservoirLoad, FirstFrameWithBeginZeroStartsAtItsFirstByte)
{
    test::serveInput(frames(1));
    ASSERT_EQ(mainDataSize(state.decode.frame, state.input.sync), frameBytes);
    EXPECT_TRUE(loadFrame(state.input, frameBytes, 0));
    EXPECT_EQ(test::inputBitsRead(), 8 * frameBytes);
    // After a load, frameStart is the end of the bytes just stored, which is where the next
    // frame's own data will begin and from where its begin offset counts back.
    EXPECT_EQ(reservoir.frameStart, frameBytes);
    EXPECT_EQ(reservoir.writePos, frameBytes);
    EXPECT_EQ(reservoir.getBits(8), frameByte(0, 0));
}

TEST_F(ReservoirLoad, BeginBeyondTheStoredBytesSkipsUntilEnoughIsStored)
{
    test::serveInput(frames(2));
    // Nothing precedes this frame, so 100 bytes back cannot be reached and the load reports false.
    // Its 75 bytes are stored all the same, because the following frame may point into them.
    EXPECT_FALSE(loadFrame(state.input, frameBytes, 100));
    EXPECT_EQ(reservoir.bitsConsumed(), 0);
    EXPECT_EQ(reservoir.frameStart, frameBytes);

    // 50 bytes back from frame 1's own data: byte 25 of frame 0; the 25
    // bytes before it are skipped.
    EXPECT_TRUE(loadFrame(state.input, frameBytes, 50));
    EXPECT_EQ(reservoir.bitsConsumed(), 8 * 25);
    EXPECT_EQ(reservoir.getBits(8), frameByte(0, 25));
    EXPECT_EQ(reservoir.frameStart, 2 * frameBytes);
}

TEST_F(ReservoirLoad, PartlyReadByteOfTheLastGranuleIsDropped)
{
    test::serveInput(frames(2));
    ASSERT_TRUE(loadFrame(state.input, frameBytes, 0));
    // 83 bits are used, so byte 10 still has 5 bits left. The next start is 75 - 64 = 11, and
    // those 5 bits must be passed over along with nothing else.
    reservoir.getBits(8 * 10 + 3);  // the last granule ends 3 bits into byte 10
    // Frame 1 begins 64 bytes back: at byte 11 of frame 0.
    EXPECT_TRUE(loadFrame(state.input, frameBytes, 64));
    EXPECT_EQ(reservoir.bitsConsumed(), 8 * 11);
    EXPECT_EQ(reservoir.getBits(8), frameByte(0, 11));
}

TEST_F(ReservoirLoad, PositionsAreLoweredBy4096OnceThePositionPassesIt)
{
    constexpr int count = 60;
    // 60 frames are 4500 bytes, enough to pass position 4096 once but not twice.
    test::serveInput(frames(count));
    bool lowered = false;
    for (int k = 0; k < count; ++k) {
        const int32_t bitsBefore = reservoir.bitsConsumed();
        ASSERT_TRUE(loadFrame(state.input, frameBytes, 0)) << "frame " << k;
        // Each frame is read to its end, so bitsBefore is a whole number of bytes. It is 4050
        // bytes before frame 54 and 4125 before frame 55, where the lowering takes place.
        if (bitsBefore / 8 > reservoirSize) {
            // 55 frames read to their end: position 4125 is past 4096.
            EXPECT_FALSE(lowered);
            lowered = true;
            EXPECT_EQ(reservoir.bitsConsumed(), bitsBefore - 8 * reservoirSize);
            // After whole-byte reads readPos stands on the last byte read, 4124, and becomes 28.
            // The new frameStart is 56 * 75 - 4096 = 104.
            EXPECT_EQ(reservoir.readPos, bitsBefore / 8 - 1 - reservoirSize);
            EXPECT_EQ(reservoir.frameStart, (k + 1) * frameBytes - reservoirSize);
        }
        for (int j = 0; j < frameBytes; ++j) {
            ASSERT_EQ(reservoir.getBits(8), frameByte(k, j)) << "frame " << k << " byte " << j;
        }
    }
    EXPECT_TRUE(lowered);
    // writePos is not lowered with the read side and ends at 4500.
    EXPECT_EQ(reservoir.writePos, count * frameBytes);
}

}  // namespace
}  // namespace velophon

namespace velophon {
namespace {

// A new stream starts from an empty reservoir and zeroed side information,
// scale factors and gather block; the quantised spectrum is left, since
// every granule overwrites it.
TEST(Layer3StreamReset, ClearsTheBitstreamRecordsAndTheReservoir)
{
    restoreLoadState();
    Layer3State& layer3 = state.decode.layer3;
    MainDataReservoir& reservoir = state.input.reservoir;
    // The marks set from here on sit at high indices as well as low ones, so a reset that clears
    // just the start of a record would be noticed.
    test::storeBits("1111 1111 1010");
    reservoir.getBits(7);
    reservoir.frameStart = 300;
    layer3.sideInfo.mainDataBegin = 12;
    layer3.sideInfo.granules[1][1].region0Count = 5;
    layer3.sideInfo.scfsi[1][3] = 1;
    layer3.scaleFactors[1].longFactors[20] = 7;
    layer3.scaleFactors[0].shortFactors[2][11] = 3;
    layer3.gatherBlock[31] = 0.5f;
    layer3.quantized.values[575] = 9;
    layer3.overlap.overlapResetPending = false;

    resetStreamState();

    EXPECT_EQ(layer3.sideInfo.mainDataBegin, 0u);
    EXPECT_EQ(layer3.sideInfo.granules[1][1].region0Count, 0u);
    EXPECT_EQ(layer3.sideInfo.scfsi[1][3], 0u);
    EXPECT_EQ(layer3.scaleFactors[1].longFactors[20], 0);
    EXPECT_EQ(layer3.scaleFactors[0].shortFactors[2][11], 0);
    EXPECT_EQ(layer3.gatherBlock[31], 0.0f);
    EXPECT_EQ(layer3.quantized.values[575], 9);
    EXPECT_EQ(reservoir.frameStart, 0);
    EXPECT_EQ(reservoir.writePos, 0);
    EXPECT_EQ(reservoir.bitsConsumed(), 0);
    EXPECT_EQ(reservoir.bitsLeft, 8);
    EXPECT_EQ(reservoir.store[0], 0);
    EXPECT_TRUE(layer3.overlap.overlapResetPending);
}

}  // namespace
}  // namespace velophon
