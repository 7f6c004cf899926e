// SPDX-License-Identifier: MIT
// The fixed-point tables of the synthesis: matrix coefficients and window.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_files.h"
#include "synthesis/synthesis_window.h"
#include "synthesis/transform_coefficients.h"

namespace velophon {
namespace {

// Drops sign, order and repeats, so an equality check proves which sizes occur but not where. The
// count may run across rows, as the rows lie end to end.
std::set<int> magnitudes(const int16_t* values, int count)
{
    std::set<int> result;
    for (int i = 0; i < count; ++i) result.insert(std::abs(values[i]));
    return result;
}

// The angles are multiples of pi/64: multiples of 4 in t, the other even ones in u, odd ones in d.
// So d's smallest is 16384 cos(31 pi/64) = 803.9, cut to 803.
TEST(TransformCoefficients, GroupsHoldTheListedMagnitudes)
{
    const TransformCoefficients& c = transformCoefficients();
    EXPECT_EQ(magnitudes(&c.t[0][0], 64),
              (std::set<int>{16384, 16069, 15136, 13622, 11585, 9102, 6269, 3196}));
    EXPECT_EQ(magnitudes(&c.u[0][0], 64),
              (std::set<int>{16305, 15678, 14449, 12665, 10393, 7723, 4756, 1605}));
    EXPECT_EQ(magnitudes(&c.d[0][0], 256),
              (std::set<int>{16364, 16206, 15892, 15426, 14810, 14053, 13159, 12139, 11002, 9759, 8423, 7005,
                             5519, 3980, 2404, 803}));
}

// These rows pin sign and position, which the magnitude sets ignore.
TEST(TransformCoefficients, RowsOfV48AndV32)
{
    const TransformCoefficients& c = transformCoefficients();
    const int16_t v32[8] = {-11585, 11585, 11585, -11585, -11585, 11585, 11585, -11585};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(c.t[0][k], -16384) << "V[48], input " << k;  // row 0 is V[48]
        EXPECT_EQ(c.t[4][k], v32[k]) << "V[32], input " << k;  // row 4 is V[32]
    }
}

// With the angle (16 + i)(2k + 1) pi/64, i = 32 and k = 7 give 11.25 pi and -11585.24. Truncation
// keeps -11585, where a floor would give -11586.
TEST(TransformCoefficients, TruncateTowardZero)
{
    // 16384 cos(40 pi/64) = 15136.84 and 16384 cos(56 pi/64) = -15136.84; cos(15 pi) is exactly -1.
    EXPECT_EQ(transformCoefficient(24, 1), 15136);
    EXPECT_EQ(transformCoefficient(40, 0), -15136);
    EXPECT_EQ(transformCoefficient(48, 7), -16384);
    EXPECT_EQ(transformCoefficient(32, 7), -11585);
}

// Maps a plain window index, 0 to 511, to the paired layout, where entries 32 apart sit side by
// side: D[100] is pairs[1][4][1].
int coefficient(int i)
{
    return synthesisWindow.pairs[i / 64][i % 32][(i / 32) % 2];
}

TEST(SynthesisWindow, TellingPairs)
{
    EXPECT_EQ(synthesisWindow.pairs[0][0][0], 0);
    EXPECT_EQ(synthesisWindow.pairs[0][0][1], -7);
    EXPECT_EQ(synthesisWindow.pairs[4][0][0], 18760);
    EXPECT_EQ(synthesisWindow.pairs[4][0][1], 9372);
    EXPECT_EQ(synthesisWindow.pairs[7][31][0], 8);
    EXPECT_EQ(synthesisWindow.pairs[7][31][1], 0);
    int low = 0, high = 0;
    for (int i = 0; i < 512; ++i) {
        low = std::min(low, coefficient(i));
        high = std::max(high, coefficient(i));
    }
    EXPECT_EQ(low, -18748);
    EXPECT_EQ(high, 18760);
}

TEST(SynthesisWindow, EveryCoefficientIsTheListedValueRounded)
{
    std::vector<double> window = test::listedSynthesisWindow();
    // Also keeps window[i] in bounds below.
    if (window.size() != 512) GTEST_SKIP() << "synth-window.txt not found beside the source tree";
    for (int i = 0; i < 512; ++i) {
        // Listed values are multiples of 2^-16 printed to 9 decimals; scaled by
        // 2^14 they are quarters, and halves go away from zero.
        double exact = std::round(window[i] * 65536.0) / 4.0;
        // Rounds the magnitude, then restores the sign: -0.000030518 is -2 steps of 2^-16, so -0.5
        // here, and becomes -1. A plain floor(x + 0.5) would give 0 and break the mirror symmetry
        // at ties.
        double expected = std::copysign(std::floor(std::fabs(exact) + 0.5), exact);
        EXPECT_EQ(coefficient(i), static_cast<int>(expected)) << "D[" << i << "]";
    }
}

TEST(SynthesisWindow, KeepsTheSymmetryOfTheWindow)
{
    // D[0] would pair with index 512, outside the table, and D[256] is its own mirror.
    for (int i = 1; i < 256; ++i) {
        if (i % 64 == 0) {
            EXPECT_EQ(coefficient(512 - i), coefficient(i)) << i;
        } else {
            // For instance D[32] is -7, so D[480] must be 7.
            EXPECT_EQ(coefficient(512 - i), -coefficient(i)) << i;
        }
    }
}

}  // namespace
}  // namespace velophon
