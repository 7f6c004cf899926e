// SPDX-License-Identifier: MIT
// The inverse MDCT against a direct double-precision evaluation of its
// formula, and the shapes its windows give.
#include "decode/layer3_imdct.h"

#include <gtest/gtest.h>

#include <cmath>

#include "decode/layer3_imdct_tables.h"

namespace velophon {
namespace {

constexpr double pi = 3.14159265358979323846;

// Types 1 and 3 are time mirrors: type 1 at i equals type 3 at 35 - i, so type 1 at 29 and type 3
// at 6 are both sin(7.5 degrees). Type 2 would fall into the default and get the long sine, so
// callers send it to directShort instead.
double longWindow(uint32_t blockType, int i)
{
    const double longSine = std::sin(pi / 36 * (i + 0.5));
    switch (blockType) {
        case 1:
            if (i < 18) return longSine;
            if (i < 24) return 1.0;
            if (i < 30) return std::sin(pi / 12 * (i - 17.5));
            return 0.0;
        case 3:
            if (i < 6) return 0.0;
            if (i < 12) return std::sin(pi / 12 * (i - 5.5));
            if (i < 18) return 1.0;
            return longSine;
        default:
            return longSine;
    }
}

// Direct evaluation for a single input line of value 1.
double directLong(uint32_t blockType, int line, int i)
{
    return longWindow(blockType, i) * std::cos(pi / 72 * (2 * i + 19) * (2 * line + 1));
}

// The three 12-sample windows start at outputs 6, 12 and 18 and overlap by half. A single input
// line belongs to one window, so no sum over windows is needed here.
double directShort(int window, int line, int i)
{
    // Position inside the window: for window 1, output 20 gives 20 - 6 - 6 = 8. Outside 0 to 11
    // the window contributes nothing.
    const int local = i - 6 - 6 * window;
    if (local < 0 || local >= 12) return 0.0;
    return std::sin(pi / 12 * (local + 0.5)) * std::cos(pi / 24 * (2 * local + 7) * (2 * line + 1));
}

struct SingleLineCase {
    uint32_t blockType;
    int inputIndex;
};

class ImdctSingleLine : public ::testing::TestWithParam<SingleLineCase> {};

// The transform is linear, so one input of 1 exposes that line's windowed cosine alone, and a
// failure points to a single line and output.
TEST_P(ImdctSingleLine, MatchesDirectFormula)
{
    const SingleLineCase c = GetParam();
    float in[18] = {};
    in[c.inputIndex] = 1.0f;
    float out[36];
    imdct(in, out, c.blockType);

    for (int i = 0; i < 36; ++i) {
        const double expected = c.blockType == 2 ? directShort(c.inputIndex % 3, c.inputIndex / 3, i)
                                                 : directLong(c.blockType, c.inputIndex, i);
        EXPECT_NEAR(out[i], expected, 2e-7) << "output " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(AllBlockTypes, ImdctSingleLine,
                         ::testing::Values(SingleLineCase{0, 0}, SingleLineCase{0, 7}, SingleLineCase{0, 17},
                                           SingleLineCase{1, 0}, SingleLineCase{1, 11}, SingleLineCase{3, 4},
                                           SingleLineCase{3, 17}, SingleLineCase{2, 0}, SingleLineCase{2, 4},
                                           SingleLineCase{2, 8}, SingleLineCase{2, 17}));

// A full random input: the sum over all 18 lines, still against the formula.
TEST(Imdct, LongTransformOfRandomInputMatchesDirectSum)
{
    float in[18];
    uint32_t seed = 12345;
    for (float& v : in) {
        seed = seed * 1103515245u + 12345u;
        // The shift leaves at most 24 bits, so the cast to signed keeps the value. Without it the
        // subtraction of 1000 would wrap as unsigned. The inputs run from -10.00 to 9.99.
        v = static_cast<float>(static_cast<int32_t>(seed >> 8) % 2000 - 1000) / 100.0f;
    }
    float out[36];
    imdct(in, out, 0);
    for (int i = 0; i < 36; ++i) {
        double sum = 0.0;
        for (int m = 0; m < 18; ++m) sum += static_cast<double>(in[m]) * directLong(0, m, i);
        // Wider than the single-line tolerance because 18 products with inputs up to 10 in
        // magnitude add up their float rounding.
        EXPECT_NEAR(out[i], sum, 2e-5) << "output " << i;
    }
}

struct ShapeCase {
    uint32_t blockType;
    // Both ranges are half open: 30, 36 means outputs 30 to 35.
    int zeroBegin, zeroEnd;    // outputs that are always 0
    int plainBegin, plainEnd;  // outputs with window value 1
};

class ImdctWindowShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ImdctWindowShape, ZeroAndFlatRegionsHoldForAnyInput)
{
    const ShapeCase c = GetParam();
    float in[18];
    for (int m = 0; m < 18; ++m)
        in[m] = 0.5f + 0.25f * static_cast<float>(m % 5) - 0.1f * static_cast<float>(m);
    float out[36];
    imdct(in, out, c.blockType);

    // Compared exactly, since a window value of 0 leaves no rounding; a negative zero also passes.
    for (int i = c.zeroBegin; i < c.zeroEnd; ++i) EXPECT_EQ(out[i], 0.0f) << "output " << i;
    for (int i = c.plainBegin; i < c.plainEnd; ++i) {
        double sum = 0.0;
        // The bare cosine is summed without longWindow, so the flat region is checked
        // independently of that helper.
        for (int m = 0; m < 18; ++m)
            sum += static_cast<double>(in[m]) * std::cos(pi / 72 * (2 * i + 19) * (2 * m + 1));
        EXPECT_NEAR(out[i], sum, 2e-6) << "output " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(TransitionWindows, ImdctWindowShape,
                         ::testing::Values(ShapeCase{1, 30, 36, 18, 24},  // start: tail cut, flat middle
                                           ShapeCase{3, 0, 6, 12, 18}));  // stop: head cut, flat middle

TEST(Imdct, ShortTransformLeavesOuterSixOutputsZero)
{
    float in[18];
    for (int m = 0; m < 18; ++m) in[m] = 1.0f + static_cast<float>(m);
    float out[36];
    for (float& v : out) v = 99.0f;  // the short form must clear what it does not write
    imdct(in, out, 2);
    // The windows together span outputs 6 to 29, which leaves six outputs at each end.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(out[i], 0.0f) << "output " << i;
        EXPECT_EQ(out[30 + i], 0.0f) << "output " << 30 + i;
    }
}

// The vector forms sum only the first row of each mirrored pair: the stored
// rows must mirror to the bit, and each be its cosine rounded to float.
TEST(ImdctTables, CosineRowsMirrorExactlyAndHoldTheirCosines)
{
    const ImdctTables& t = imdctTables();
    for (int m = 0; m < 18; ++m) {
        for (int i = 0; i < 36; ++i) {
            // Rounding a magnitude below 1 to float moves it by at most about 3e-8, which this
            // bound covers.
            EXPECT_NEAR(t.longCosine[i][m], std::cos(pi / 72 * (2 * i + 19) * (2 * m + 1)), 6e-8);
        }
        // Rows 17 - i and i have factors 2i + 19 that add up to 72, so their angles sum to an odd
        // multiple of pi and the cosines are opposite. For rows 35 - i and 18 + i the factors add
        // up to 144, a multiple of 2 pi, and the cosines are equal. Nine steps cover all 36 rows.
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(t.longCosine[17 - i][m], -t.longCosine[i][m]) << "row " << i << " line " << m;
            EXPECT_EQ(t.longCosine[35 - i][m], t.longCosine[18 + i][m]) << "row " << 18 + i << " line " << m;
        }
    }
    for (int m = 0; m < 6; ++m) {
        for (int i = 0; i < 12; ++i) {
            EXPECT_NEAR(t.shortCosine[i][m], std::cos(pi / 24 * (2 * i + 7) * (2 * m + 1)), 6e-8);
        }
        // The same symmetry with factors 2i + 7: rows 0 and 5 give 7 + 17 = 24, opposite signs;
        // rows 6 and 11 give 19 + 29 = 48, equal values.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(t.shortCosine[5 - i][m], -t.shortCosine[i][m]) << "row " << i << " line " << m;
            EXPECT_EQ(t.shortCosine[11 - i][m], t.shortCosine[6 + i][m]) << "row " << 6 + i << " line " << m;
        }
    }
}

}  // namespace
}  // namespace velophon
