// SPDX-License-Identifier: MIT
// Dequantisation of one granule and channel: gains, scale factors,
// pre-emphasis, short-window gains, the mixed layout and the direct powers
// outside the tables.
#include "decode/layer3_dequantise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "decode/layer3_scale_factor_bands.h"

namespace velophon {
namespace {

// Checks that dequantise turns quantised integers into floats equal to the signed 4/3 power of
// each value times a power of two set by the gains and scale factors. The fixture owns the power
// tables, scale factors, input and output, so a test fills the input, sets the fields of a granule
// and calls run. Expected values are either worked out by hand or recomputed with std::pow from
// the band layout. The last two tests need no granule: they pin down the short-band reciprocals
// and the power tables that the arithmetic rests on.
class Dequantise : public ::testing::Test {
protected:
    // The tables must be built before run, which hands them to dequantise as they are.
    void SetUp() override { buildPowerTables(power); }

    // The rate is an index into scaleFactorBands, not a frequency; the tests use 0 to 2.
    void run(const GranuleInfo& g, int32_t rate = 0) { dequantise(out, quantized, g, factors, rate, power); }

    PowerTables power;
    ScaleFactors factors;
    int32_t quantized[576] = {};
    float out[576] = {};
};

GranuleInfo longGranule(uint32_t globalGain)
{
    GranuleInfo g;
    g.globalGain = globalGain;
    return g;
}

GranuleInfo shortGranule(uint32_t mixed)
{
    GranuleInfo g;
    // A global gain of 210 is a factor of 1, so what remains in the output comes from the other
    // gains.
    g.globalGain = 210;
    g.windowSwitching = 1;
    g.blockType = 2;
    g.mixedBlock = mixed;
    return g;
}

// Short band and window of line i in a granule laid out window by window
// inside each short band.
void shortBandOf(int32_t rate, int32_t i, int32_t& band, int32_t& window)
{
    const int32_t* bound = scaleFactorBands[rate].shortBound;
    band = 0;
    while (3 * bound[band + 1] <= i) ++band;
    window = (i - 3 * bound[band]) / (bound[band + 1] - bound[band]);
}

// The expected value is sign(value) * |value|^(4/3) * 2^((globalGain - 210) / 4). For gain 214 and
// value -8 that is -16 * 2 = -32; four steps of gain double the output.
struct GainCase {
    uint32_t globalGain;
    int32_t value;
    float expected;
};

class DequantiseGain : public Dequantise, public ::testing::WithParamInterface<GainCase> {};

TEST_P(DequantiseGain, ScalesPowerOfFourThirdsByGlobalGain)
{
    const GainCase c = GetParam();
    quantized[100] = c.value;
    run(longGranule(c.globalGain));
    EXPECT_FLOAT_EQ(out[100], c.expected);
    // The neighbouring line was left at 0 and must come out as exactly 0, so the value has not
    // spread or shifted.
    EXPECT_EQ(out[99], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    LongBlock, DequantiseGain,
    ::testing::Values(GainCase{210, 1, 1.0f}, GainCase{210, -8, -16.0f}, GainCase{210, 27, 81.0f},
                      GainCase{214, 1, 2.0f}, GainCase{214, -8, -32.0f}, GainCase{214, 27, 162.0f},
                      GainCase{210, 0, 0.0f}, GainCase{0, 0, 0.0f},
                      // Outside the 4/3 table: computed directly with the same rule.
                      GainCase{210, 201, static_cast<float>(std::pow(201.0, 4.0 / 3.0))},
                      GainCase{210, -300, static_cast<float>(-std::pow(300.0, 4.0 / 3.0))},
                      // Gain exponent below -2500: 2^(-27.5) computed directly.
                      GainCase{100, 1, static_cast<float>(std::pow(2.0, -27.5))}));

TEST_F(Dequantise, AllZeroSpectrumStaysZeroWhateverTheGains)
{
    for (int32_t& f : factors.longFactors) f = 15;
    GranuleInfo g = longGranule(255);
    g.preflag = 1;
    g.scalefacScale = 1;
    // The output starts at 7 so that a line the function fails to write shows up instead of
    // passing as zero.
    for (float& v : out) v = 7.0f;
    run(g);
    for (int i = 0; i < 576; ++i) ASSERT_EQ(out[i], 0.0f) << "line " << i;
}

// Band 17 has a pre-emphasis of 3, which counts like a scale factor. With scale 0 a step is half a
// power of two, giving 2^(-0.5 * 3) = 2^(-1.5); with scale 1 the step doubles and the result is
// 2^(-3).
struct PreEmphasisCase {
    uint32_t scalefacScale;
    double expected;
};

class DequantisePreEmphasis : public Dequantise, public ::testing::WithParamInterface<PreEmphasisCase> {};

TEST_P(DequantisePreEmphasis, Band17IsScaledByItsPreEmphasis)
{
    const PreEmphasisCase c = GetParam();
    const ScaleFactorBands& bands = scaleFactorBands[0];
    for (int32_t i = 0; i < 576; ++i) quantized[i] = 1;
    GranuleInfo g = longGranule(210);
    g.preflag = 1;
    g.scalefacScale = c.scalefacScale;
    run(g);
    for (int32_t i = bands.longBound[17]; i < bands.longBound[18]; ++i) {
        EXPECT_FLOAT_EQ(out[i], static_cast<float>(c.expected)) << "line " << i;
    }
    EXPECT_EQ(out[bands.longBound[11] - 1], 1.0f);  // band 10 has no pre-emphasis
}

INSTANTIATE_TEST_SUITE_P(ScaleFactorStep, DequantisePreEmphasis,
                         ::testing::Values(PreEmphasisCase{0, std::pow(2.0, -1.5)},
                                           PreEmphasisCase{1, std::pow(2.0, -3.0)}));

TEST_F(Dequantise, LongFactorsFollowTheBandOfEachLine)
{
    for (int32_t rate = 0; rate < 3; ++rate) {
        const ScaleFactorBands& bands = scaleFactorBands[rate];
        // Adjacent bands get different factors, so a boundary that is off by one line changes the
        // result. Band 21 is not assigned here, and its expectation is computed from whatever
        // entry the array holds.
        for (int32_t b = 0; b < 21; ++b) factors.longFactors[b] = b % 5;
        for (int32_t& q : quantized) q = 1;
        run(longGranule(210), rate);
        for (int32_t b = 0; b < 22; ++b) {
            const float expected = static_cast<float>(std::pow(2.0, -0.5 * factors.longFactors[b]));
            for (int32_t i = bands.longBound[b]; i < bands.longBound[b + 1]; ++i) {
                ASSERT_FLOAT_EQ(out[i], expected) << "rate " << rate << " line " << i;
            }
        }
    }
}

TEST_F(Dequantise, SubblockGainScalesOnlyItsWindow)
{
    for (int32_t& q : quantized) q = 1;
    GranuleInfo g = shortGranule(0);
    // One unit of subblock gain is a factor of 2^(-2), hence 0.25 in window 0 while windows 1 and
    // 2 stay at 1.
    g.subblockGain[0] = 1;
    for (int32_t rate = 0; rate < 3; ++rate) {
        run(g, rate);
        for (int32_t i = 0; i < 576; ++i) {
            int32_t band, window;
            shortBandOf(rate, i, band, window);
            ASSERT_EQ(out[i], window == 0 ? 0.25f : 1.0f) << "rate " << rate << " line " << i;
        }
    }
}

TEST_F(Dequantise, ShortFactorsAreTakenPerWindowAndBand)
{
    for (int32_t& q : quantized) q = 1;
    for (int w = 0; w < 3; ++w) {
        // Neighbouring windows and bands differ, so swapped indices are noticed. Window 2 in band
        // 4 has (2 + 8) % 7 = 3, and with the full step of scale 1 its lines become 2^(-3) =
        // 0.125.
        for (int b = 0; b < 12; ++b) factors.shortFactors[w][b] = (w + 2 * b) % 7;
    }
    GranuleInfo g = shortGranule(0);
    g.scalefacScale = 1;
    run(g, 1);
    for (int32_t i = 0; i < 576; ++i) {
        int32_t band, window;
        shortBandOf(1, i, band, window);
        const float expected = static_cast<float>(std::pow(2.0, -1.0 * factors.shortFactors[window][band]));
        ASSERT_FLOAT_EQ(out[i], expected) << "line " << i;
    }
}

TEST_F(Dequantise, MixedGranuleUsesLongBandsBelowLine36AndShortBandsAbove)
{
    for (int32_t& q : quantized) q = 1;
    for (int b = 0; b < 8; ++b) factors.longFactors[b] = b + 1;
    for (int w = 0; w < 3; ++w) {
        // Bands 0 to 2 also get factors, although lines from 36 on begin at short band 3. If the
        // short part started at the wrong band, the band assertion below would not hold.
        for (int b = 0; b < 12; ++b) factors.shortFactors[w][b] = 10 + w;
    }
    GranuleInfo g = shortGranule(1);
    g.subblockGain[2] = 2;
    g.preflag = 1;  // pre-emphasis is zero on bands 0..7, so the long part is not changed by it
    for (int32_t rate = 0; rate < 3; ++rate) {
        const ScaleFactorBands& bands = scaleFactorBands[rate];
        run(g, rate);
        for (int32_t b = 0; b < 8; ++b) {
            const float expected = static_cast<float>(std::pow(2.0, -0.5 * (b + 1)));
            for (int32_t i = bands.longBound[b]; i < bands.longBound[b + 1]; ++i) {
                ASSERT_FLOAT_EQ(out[i], expected) << "rate " << rate << " line " << i;
            }
        }
        for (int32_t i = 36; i < 576; ++i) {
            int32_t band, window;
            shortBandOf(rate, i, band, window);
            ASSERT_GE(band, 3);
            // Window 2 has a subblock gain of 2, which is 2^(-4). In band 3 its factor 12 adds
            // 2^(-6), so the expected value is 2^(-10).
            const double gain = window == 2 ? std::pow(2.0, -4.0) : 1.0;
            const int32_t factor = factors.shortFactors[window][band];  // 0 in band 12
            const float expected = static_cast<float>(gain * std::pow(2.0, -0.5 * factor));
            ASSERT_FLOAT_EQ(out[i], expected) << "rate " << rate << " line " << i;
        }
    }
}

// The window number inside a short band comes from a multiply by a stored
// reciprocal, which must truncate exactly like the division it replaces.
TEST(ShortBandReciprocals, TruncatedProductEqualsQuotientBelowThreeWidths)
{
    for (int32_t rate = 0; rate < 3; ++rate) {
        const int32_t* bound = scaleFactorBands[rate].shortBound;
        const float* reciprocal = shortBandReciprocals(rate);
        for (int32_t b = 0; b < 13; ++b) {
            const int32_t width = bound[b + 1] - bound[b];
            // A reciprocal rounded below the true value could leave the product for k = width just
            // short of 1, which truncates to window 0 instead of 1. The entry for band b is stored
            // at index b + 1.
            EXPECT_GE(static_cast<double>(reciprocal[b + 1]), 1.0 / width)
                << "rate " << rate << " band " << b;
            // Three widths cover the three windows of a band, so the quotient takes the values 0,
            // 1 and 2.
            for (int32_t k = 0; k < 3 * width; ++k) {
                ASSERT_EQ(static_cast<int32_t>(static_cast<float>(k) * reciprocal[b + 1]), k / width)
                    << "rate " << rate << " band " << b << " k " << k;
            }
        }
    }
}

TEST(PowerTables, BuildClearsTheRequestAndFillsBothSigns)
{
    PowerTables tables;
    EXPECT_TRUE(tables.powerTablesDue.load());
    ensurePowerTables(tables);
    EXPECT_FALSE(tables.powerTablesDue.load());
    // The table is centred on pow43Limit, so a signed value v is found at pow43Limit + v; 8^(4/3)
    // is 16 on the positive side and -16 on the other.
    EXPECT_EQ(tables.pow43[pow43Limit + 8], 16.0f);
    EXPECT_EQ(tables.pow43[pow43Limit - 8], -16.0f);
    EXPECT_EQ(tables.pow43[pow43Limit], 0.0f);
    // The exponent is given in hundredths: -2500 means 2^(-25) and 400 means 2^4 = 16.
    EXPECT_EQ(powerOfTwo(tables, -2500), static_cast<float>(std::pow(2.0, -25.0)));
    EXPECT_EQ(powerOfTwo(tables, 400), 16.0f);
}

}  // namespace
}  // namespace velophon
