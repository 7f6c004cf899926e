// SPDX-License-Identifier: MIT
#include "decode/layer3_scale_factors.h"

#include <gtest/gtest.h>

#include "boundary/library_state.h"
#include "layer3_reservoir_bits.h"
#include "support/library_reset.h"

namespace velophon {
namespace {

// Bits come from the reservoir in the global state, while the side information and the factors
// belong to the fixture. Both are kept between reads within a test, which is what lets granule 1
// reuse factors of granule 0 and lets preset values show which entries a read writes.
class ScaleFactorRead : public ::testing::Test {
protected:
    void SetUp() override { restoreLoadState(); }

    // The arguments are granule then channel, the reverse of the index order in the record.
    GranuleInfo& granule(int g, int channel = 0) { return sideInfo.granules[channel][g]; }
    // A granule counts as short when window switching is on and the block type is 2; mixed then
    // selects long bands at the bottom.
    static void makeShort(GranuleInfo& info, uint32_t mixed)
    {
        info.windowSwitching = 1;
        info.blockType = 2;
        info.mixedBlock = mixed;
    }
    // Reads with the reservoir holding all-ones bits; returns the bits read.
    int32_t readOnes(int g, int channel = 0)
    {
        // Emptied first because this runs several times in a test and bitsConsumed counts from the
        // reset. The 512 bits stored exceed the longest read here, 126 bits.
        state.input.reservoir.reset();
        test::storeBytes(std::vector<uint8_t>(64, 0xFF));
        readScaleFactors(state, factors, sideInfo, g, channel);
        return state.input.reservoir.bitsConsumed();
    }
    SideInfo sideInfo;
    ScaleFactors factors[2];
};

struct LengthCase {
    const char* kind;
    uint32_t scalefacCompress;
    int32_t bits;
};

TEST_F(ScaleFactorRead, BitsReadFollowBlockKindAndLengths)
{
    // scalefacCompress selects two lengths: 15 gives 4 and 3 bits, 4 gives 3 and 0, 1 gives 0 and
    // 1, 9 gives 2 and 2. Long granules use the first for bands 0..10 and the second for 11..20.
    // Short ones use the first for bands 0..5 and the second for 6..11, three windows each, hence
    // 18 and 18. A mixed granule has 8 long bands and 3 short bands at the first length, so 32 +
    // 36 + 54 = 122 bits.
    const LengthCase cases[] = {
        {"long", 0, 0},
        {"long", 4, 11 * 3},
        {"long", 15, 11 * 4 + 10 * 3},
        {"short", 15, 18 * 4 + 18 * 3},
        {"short", 1, 18 * 1},
        {"mixed", 15, 8 * 4 + 9 * 4 + 18 * 3},
        {"mixed", 0, 0},
        {"start", 9, 11 * 2 + 10 * 2},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " granule, scalefacCompress " << c.scalefacCompress);
        GranuleInfo& info = granule(0);
        // Drops the window switching that the previous case may have set.
        info = GranuleInfo{};
        info.scalefacCompress = c.scalefacCompress;
        // The kind is a char pointer, so it is made a string to compare the text and not the
        // address.
        if (std::string(c.kind) == "short") makeShort(info, 0);
        if (std::string(c.kind) == "mixed") makeShort(info, 1);
        if (std::string(c.kind) == "start") {
            info.windowSwitching = 1;
            info.blockType = 1;
        }
        EXPECT_EQ(readOnes(0), c.bits);
    }
}

TEST_F(ScaleFactorRead, LongFactorsLandInTheirBands)
{
    // scalefacCompress 4: bands 0..10 take 3 bits, bands 11..20 none.
    granule(0).scalefacCompress = 4;
    test::BitString bits;
    for (uint32_t band = 0; band < 11; ++band) bits.put(band % 8, 3);
    test::storeBytes(bits.bytes());
    // Band 15 has length zero and band 22 lies above the bands that are sent; the marks show that
    // both are written as 0 and not left alone.
    factors[0].longFactors[15] = 9;
    factors[0].longFactors[22] = 9;
    readScaleFactors(state, factors, sideInfo, 0, 0);
    for (int band = 0; band < 11; ++band) EXPECT_EQ(factors[0].longFactors[band], band % 8);
    for (int band = 11; band < 23; ++band) EXPECT_EQ(factors[0].longFactors[band], 0) << band;
}

TEST_F(ScaleFactorRead, GranuleOneReusesTheGroupsFlaggedInScfsi)
{
    // Granule 0 of channel 1 reads every band as 2 (slen 2/2), granule 1
    // with scfsi 1, 0, 1, 0 reads only bands 6..10 and 16..20, as 1.
    granule(0, 1).scalefacCompress = 9;
    granule(1, 1).scalefacCompress = 9;
    // The four flags stand for bands 0..5, 6..10, 11..15 and 16..20, and a 1 means the group is
    // not sent again.
    const uint32_t flags[4] = {1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) sideInfo.scfsi[1][i] = flags[i];
    test::BitString bits;
    // Granule 0 takes 21 * 2 = 42 bits. Granule 1 takes two groups of five bands, 20 bits, which
    // brings the total to 62.
    for (int band = 0; band < 21; ++band) bits.put(2, 2);
    for (int band = 0; band < 10; ++band) bits.put(1, 2);
    test::storeBytes(bits.bytes());

    readScaleFactors(state, factors, sideInfo, 0, 1);
    EXPECT_EQ(state.input.reservoir.bitsConsumed(), 42);
    // Has to follow the read of granule 0 into the same factors, because the flagged bands are
    // left as that read stored them.
    readScaleFactors(state, factors, sideInfo, 1, 1);
    EXPECT_EQ(state.input.reservoir.bitsConsumed(), 62);
    for (int band = 0; band < 21; ++band) {
        const bool reused = band < 6 || (band >= 11 && band < 16);
        EXPECT_EQ(factors[1].longFactors[band], reused ? 2 : 1) << band;
    }
    EXPECT_EQ(factors[0].longFactors[0], 0);  // the other channel is untouched
}

TEST_F(ScaleFactorRead, ShortFactorsAreReadBandByBandWindowsInside)
{
    // scalefacCompress 10: slen1 2, slen2 3. Value = (band * 3 + window) mod width range.
    makeShort(granule(0), 0);
    granule(0).scalefacCompress = 10;
    test::BitString bits;
    for (uint32_t band = 0; band < 12; ++band) {
        for (uint32_t window = 0; window < 3; ++window) {
            // The remainder keeps each value within its field. Band 5, window 2 is 17 % 4 = 1 in 2
            // bits; band 7, window 1 is 22 % 8 = 6 in 3 bits.
            bits.put((band * 3 + window) % (band < 6 ? 4 : 8), band < 6 ? 2 : 3);
        }
    }
    test::storeBytes(bits.bytes());
    // Band 12 is not in the bitstream, so the read has to zero it in every window.
    for (auto& window : factors[0].shortFactors) window[12] = 5;
    readScaleFactors(state, factors, sideInfo, 0, 0);
    EXPECT_EQ(state.input.reservoir.bitsConsumed(), 18 * 2 + 18 * 3);
    for (int band = 0; band < 12; ++band) {
        for (int window = 0; window < 3; ++window) {
            EXPECT_EQ(factors[0].shortFactors[window][band], (band * 3 + window) % (band < 6 ? 4 : 8))
                << "band " << band << " window " << window;
        }
    }
    for (auto& window : factors[0].shortFactors) EXPECT_EQ(window[12], 0);
}

TEST_F(ScaleFactorRead, MixedGranuleReadsEightLongBandsThenShortBandsFromThree)
{
    makeShort(granule(0), 1);
    granule(0).scalefacCompress = 15;  // slen1 4, slen2 3
    test::BitString bits;
    for (uint32_t band = 0; band < 8; ++band) bits.put(band + 1, 4);
    // Short bands 0..2 are missing because the eight long bands already cover their lines.
    for (uint32_t band = 3; band < 12; ++band) {
        for (uint32_t window = 0; window < 3; ++window) bits.put((band + window) % 8, band < 6 ? 4 : 3);
    }
    test::storeBytes(bits.bytes());
    factors[0].longFactors[8] = 11;
    factors[0].shortFactors[1][2] = 11;
    readScaleFactors(state, factors, sideInfo, 0, 0);
    EXPECT_EQ(state.input.reservoir.bitsConsumed(), 122);
    for (int band = 0; band < 8; ++band) EXPECT_EQ(factors[0].longFactors[band], band + 1);
    for (int band = 3; band < 12; ++band) {
        for (int window = 0; window < 3; ++window) {
            EXPECT_EQ(factors[0].shortFactors[window][band], (band + window) % 8);
        }
    }
    // What a mixed granule does not read stays as it was.
    EXPECT_EQ(factors[0].longFactors[8], 11);
    EXPECT_EQ(factors[0].shortFactors[1][2], 11);
}

}  // namespace
}  // namespace velophon

namespace velophon {
namespace {

// The lower rates: the case and the lengths from the 9-bit scalefacCompress
// (another split for the intensity-stereo right channel), the partitions of
// the block kind, preflag from case 2, and each band's illegal intensity
// position. With all-ones bits every factor is 2^slen - 1 of its partition.
TEST(LowerRateScaleFactors, PartitionsAndLengthsFollowScalefacCompress)
{
    // One granule and what reading it must give. The factor columns that do not apply to the kind
    // are 0, the value a fresh record holds.
    struct Case {
        const char* kind;
        uint32_t compress;
        bool intensityRight;
        int32_t bits;
        uint32_t preflag;
        int32_t firstLong, lastLong;      // factors of long bands 0 and 20 (5 for mixed)
        int32_t shortBand3, shortBand11;  // window 2's factors of short bands 3 and 11
    };
    // For 399 the lengths are 4, 4, 3, 3 over 6, 5, 5 and 5 bands, so band 0 reads 15 and band 20
    // reads 7. From 500 up, without intensity, preflag is set: 511 gives 11 / 3 = 3 and 11 % 3 = 2
    // bits over 11 and 10 bands. For the intensity right channel the lengths come from half the
    // value: 359 becomes 179, giving 179 / 36 = 4, then 35 / 6 = 5 and 35 % 6 = 5 over 7 bands
    // each.
    const Case cases[] = {
        {"long", 0, false, 0, 0, 0, 0, 0, 0},
        {"long", 399, false, 6 * 4 + 5 * 4 + 5 * 3 + 5 * 3, 0, 15, 7, 0, 0},
        {"short", 400, false, 0, 0, 0, 0, 0, 0},
        {"short", 499, false, 9 * 4 + 9 * 4 + 12 * 3, 0, 0, 0, 15, 0},
        {"long", 511, false, 11 * 3 + 10 * 2, 1, 7, 3, 0, 0},
        {"long", 359, true, 7 * 4 + 7 * 5 + 7 * 5, 0, 15, 31, 0, 0},
        {"mixed", 360, true, 0, 0, 0, 0, 0, 0},
        {"short", 487, true, 12 * 3 + 9 * 3 + 9 * 3, 0, 0, 0, 7, 0},
        {"mixed", 511, true, 6 * 3 + 18 * 2, 0, 7, 7, 3, 0},
    };
    restoreLoadState();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << ", scalefacCompress " << c.compress
                                        << (c.intensityRight ? ", intensity right" : ""));
        GranuleInfo info;
        info.scalefacCompress = c.compress;
        const std::string kind = c.kind;
        if (kind != "long") {
            info.windowSwitching = 1;
            info.blockType = 2;
            info.mixedBlock = kind == "mixed" ? 1 : 0;
        }
        state.input.reservoir.reset();
        test::storeBytes(std::vector<uint8_t>(64, 0xFF));
        // A new record for each case, so no factor of the case before can satisfy a check.
        ScaleFactors factors;
        readLowerRateScaleFactors(state, factors, info, c.intensityRight);
        EXPECT_EQ(state.input.reservoir.bitsConsumed(), c.bits);
        EXPECT_EQ(info.preflag, c.preflag);
        // The low bit is the intensity scale, which is why halving the value loses nothing from
        // the lengths.
        EXPECT_EQ(factors.intensityScale, static_cast<int32_t>(c.compress & 1));
        EXPECT_EQ(factors.longFactors[0], c.firstLong);
        // A mixed granule at these rates has six long bands, so its last one is band 5.
        EXPECT_EQ(factors.longFactors[kind == "mixed" ? 5 : 20], c.lastLong);
        EXPECT_EQ(factors.shortFactors[2][3], c.shortBand3);
        EXPECT_EQ(factors.shortFactors[2][11], c.shortBand11);
        // The illegal position of a band is the largest value its length holds.
        if (kind == "long") {
            // With 2 bits the limit is 3, and with length 0 it is 0. All-ones input makes the
            // factor equal to it.
            EXPECT_EQ(factors.longIllegal[20], c.lastLong);
        } else {
            EXPECT_EQ(factors.shortIllegal[2][3], c.shortBand3);
        }
    }
}

}  // namespace
}  // namespace velophon
