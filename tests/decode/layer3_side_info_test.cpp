// SPDX-License-Identifier: MIT
#include "decode/layer3_side_info.h"

#include <gtest/gtest.h>

#include "boundary/library_state.h"
#include "layer3_reservoir_bits.h"
#include "support/library_reset.h"

namespace velophon {
namespace {

// Reads side information from the served input into a record owned by the fixture. The record is
// not cleared between reads, so a test can preset fields and see which ones a read leaves alone.
// The channel count comes from the global state and decides how many bits are taken.
class SideInfoRead : public ::testing::Test {
protected:
    void SetUp() override { restoreLoadState(); }
    void TearDown() override { test::FakeSystemLayer::unbind(); }

    void readFrom(const test::BitString& bits, int32_t channels)
    {
        state.decode.frame.layout.channels = channels;
        test::BitString padded = bits;
        // Zeros after the record give the bit reader something to hold beyond its end; a read that
        // goes too far is then caught by the count of consumed bits.
        padded.put(0, 64);
        // Puts the reader on bit 0, so inputBitsRead afterwards is the size of the record alone.
        test::serveInput(padded.bytes());
        readSideInfo(state, sideInfo);
    }
    SideInfo sideInfo;
};

// A plain long granule with every field distinct, tagged by t.
void putLongGranule(test::BitString& bits, uint32_t t)
{
    // The three rows hold 34, 22 and 3 bits, 59 together. The last field of the first row is the
    // window switching flag, 0 here; the remainders keep tagged values inside narrow fields.
    bits.put(1000 + t, 12).put(200 + t, 9).put(100 + t, 8).put(t % 16, 4).put(0, 1);
    bits.put(t % 32, 5).put((t + 1) % 32, 5).put((t + 2) % 32, 5).put(t % 16, 4).put(t % 8, 3);
    bits.put(t & 1, 1).put((t >> 1) & 1, 1).put(1, 1);
}

TEST_F(SideInfoRead, TwoChannelsAreReadGranuleMajorIn256Bits)
{
    test::BitString bits;
    // Two channels have 3 private bits and one channel has 5. With four flags per channel this
    // head is 20 bits, and 20 + 4 * 59 = 256.
    bits.put(300, 9).put(5, 3).put(0b1010, 4).put(0b0110, 4);
    putLongGranule(bits, 1);  // granule 0, channel 0
    putLongGranule(bits, 2);  // granule 0, channel 1
    putLongGranule(bits, 3);  // granule 1, channel 0
    putLongGranule(bits, 4);  // granule 1, channel 1
    ASSERT_EQ(bits.size(), 256u);
    readFrom(bits, 2);

    EXPECT_EQ(test::inputBitsRead(), 256);
    EXPECT_EQ(sideInfo.mainDataBegin, 300u);
    EXPECT_EQ(sideInfo.privateBits, 5u);
    const uint32_t scfsi0[4] = {1, 0, 1, 0};
    const uint32_t scfsi1[4] = {0, 1, 1, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sideInfo.scfsi[0][i], scfsi0[i]);
        EXPECT_EQ(sideInfo.scfsi[1][i], scfsi1[i]);
    }
    for (int granule = 0; granule < 2; ++granule) {
        for (int channel = 0; channel < 2; ++channel) {
            // Restores the tag from the order of writing: granule 1, channel 0 came third and has
            // 1 + 2 + 0 = 3. The record itself is indexed by channel first.
            const uint32_t t = 1 + 2 * granule + channel;
            const GranuleInfo& g = sideInfo.granules[channel][granule];
            SCOPED_TRACE(testing::Message() << "granule " << granule << " channel " << channel);
            EXPECT_EQ(g.part23Length, 1000 + t);
            EXPECT_EQ(g.bigValues, 200 + t);
            EXPECT_EQ(g.globalGain, 100 + t);
            EXPECT_EQ(g.scalefacCompress, t % 16);
            EXPECT_EQ(g.windowSwitching, 0u);
            EXPECT_EQ(g.blockType, 0u);
            EXPECT_EQ(g.tableSelect[0], t % 32);
            EXPECT_EQ(g.tableSelect[1], (t + 1) % 32);
            EXPECT_EQ(g.tableSelect[2], (t + 2) % 32);
            EXPECT_EQ(g.region0Count, t % 16);
            EXPECT_EQ(g.region1Count, t % 8);
            EXPECT_EQ(g.preflag, t & 1);
            EXPECT_EQ(g.scalefacScale, (t >> 1) & 1);
            EXPECT_EQ(g.count1TableSelect, 1u);
        }
    }
}

TEST_F(SideInfoRead, OneChannelTakes136Bits)
{
    test::BitString bits;
    // The head is 9 + 5 + 4 = 18 bits, and 18 + 2 * 59 = 136.
    bits.put(17, 9).put(0b10101, 5).put(0b1111, 4);
    putLongGranule(bits, 1);
    putLongGranule(bits, 2);
    ASSERT_EQ(bits.size(), 136u);
    readFrom(bits, 1);
    EXPECT_EQ(test::inputBitsRead(), 136);
    EXPECT_EQ(sideInfo.privateBits, 0b10101u);
    EXPECT_EQ(sideInfo.granules[0][1].part23Length, 1002u);
    EXPECT_EQ(sideInfo.granules[0][1].count1TableSelect, 1u);
}

// The two fields sent for a switched granule and the two region counts derived from them.
struct SwitchedCase {
    uint32_t blockType, mixedBlock, region0Count, region1Count;
};

// With window switching the region counts are derived; block type 0 (not
// allowed) keeps the region-0 count the record held. tableSelect[2] is not
// sent and keeps its value too.
TEST_F(SideInfoRead, WindowSwitchingDerivesRegionCounts)
{
    // Block type 2 without the mixed flag gives 8, the other allowed combinations 7. The second
    // count is what remains up to 20, so the held 5 leads to 15.
    const SwitchedCase cases[] = {
        {2, 0, 8, 12}, {2, 1, 7, 13}, {1, 0, 7, 13}, {3, 0, 7, 13}, {1, 1, 7, 13}, {0, 0, 5, 15},
    };
    for (const SwitchedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "block type " << c.blockType << " mixed " << c.mixedBlock);
        restoreLoadState();
        GranuleInfo& held = sideInfo.granules[0][0];
        held = GranuleInfo{};
        // Set again for each case because the previous read has overwritten the count; 5 differs
        // from both derived values, so keeping it can be told from deriving it.
        held.region0Count = 5;
        held.tableSelect[2] = 19;

        test::BitString bits;
        bits.put(0, 9).put(0, 5).put(0, 4);
        bits.put(500, 12).put(100, 9).put(150, 8).put(9, 4).put(1, 1);
        // Block type, mixed flag, two table numbers and three gains take 2 + 1 + 10 + 9 = 22 bits,
        // as many as the fields they replace, so both layouts are 59 bits long.
        bits.put(c.blockType, 2).put(c.mixedBlock, 1).put(7, 5).put(13, 5).put(1, 3).put(2, 3).put(3, 3);
        bits.put(1, 1).put(0, 1).put(1, 1);
        putLongGranule(bits, 9);
        ASSERT_EQ(bits.size(), 136u);
        readFrom(bits, 1);

        EXPECT_EQ(test::inputBitsRead(), 136);
        const GranuleInfo& g = sideInfo.granules[0][0];
        EXPECT_EQ(g.blockType, c.blockType);
        EXPECT_EQ(g.mixedBlock, c.mixedBlock);
        EXPECT_EQ(g.region0Count, c.region0Count);
        EXPECT_EQ(g.region1Count, c.region1Count);
        EXPECT_EQ(g.tableSelect[0], 7u);
        EXPECT_EQ(g.tableSelect[1], 13u);
        EXPECT_EQ(g.tableSelect[2], 19u);
        EXPECT_EQ(g.subblockGain[0], 1u);
        EXPECT_EQ(g.subblockGain[1], 2u);
        EXPECT_EQ(g.subblockGain[2], 3u);
        EXPECT_EQ(g.preflag, 1u);
        EXPECT_EQ(g.count1TableSelect, 1u);
    }
}

// The mixed flag and the gains are sent just with window switching, so a long granule keeps old
// ones. Code that uses them has to look at the block type first, which is written as 0 here.
TEST_F(SideInfoRead, LongGranuleSetsBlockTypeZeroAndKeepsShortFields)
{
    GranuleInfo& held = sideInfo.granules[0][0];
    held.blockType = 2;
    held.mixedBlock = 1;
    held.subblockGain[1] = 6;
    test::BitString bits;
    bits.put(0, 9).put(0, 5).put(0, 4);
    putLongGranule(bits, 1);
    putLongGranule(bits, 2);
    readFrom(bits, 1);
    EXPECT_EQ(sideInfo.granules[0][0].blockType, 0u);
    EXPECT_EQ(sideInfo.granules[0][0].mixedBlock, 1u);
    EXPECT_EQ(sideInfo.granules[0][0].subblockGain[1], 6u);
}

}  // namespace
}  // namespace velophon
