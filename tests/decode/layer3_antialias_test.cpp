// SPDX-License-Identifier: MIT
// Alias-reduction butterflies between neighbouring subbands.
#include "decode/layer3_antialias.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velophon {
namespace {

// Checks the butterflies that mix the eight lines on either side of a subband boundary, in a
// spectrum of 32 subbands with 18 lines each. Known lines go in, and the output is compared with
// rotation factors computed here from these coefficients, or with the input where nothing may
// change. The block type and the mixed flag decide how many boundaries are treated: none, the
// first, or all 31.
constexpr float coefficient[8] = {-0.6f, -0.535f, -0.33f, -0.185f, -0.095f, -0.041f, -0.0142f, -0.0037f};

GranuleInfo granuleOf(uint32_t windowSwitching, uint32_t blockType, uint32_t mixed)
{
    GranuleInfo g;
    g.windowSwitching = windowSwitching;
    g.blockType = blockType;
    g.mixedBlock = mixed;
    return g;
}

TEST(Antialias, SingleLineAtTopOfSubbandZeroSplitsIntoCsAndCa)
{
    float in[576] = {};
    float out[576];
    in[17] = 1.0f;
    antialias(in, out, granuleOf(0, 0, 0));
    // For k = 0 the root of 1 + 0.36 is 1.16619, so the line keeps 1 / 1.16619 = 0.857493 and
    // sends -0.6 / 1.16619 = -0.514496 across the boundary.
    EXPECT_NEAR(out[17], 0.857493, 1e-6);
    EXPECT_NEAR(out[18], -0.514496, 1e-6);
    for (int i = 0; i < 576; ++i) {
        if (i != 17 && i != 18) {
            ASSERT_EQ(out[i], 0.0f) << i;
        }
    }
}

// Every butterfly k of every boundary against the factors computed from c_k.
TEST(Antialias, EachButterflyRotatesByItsCoefficient)
{
    for (int k = 0; k < 8; ++k) {
        const double root =
            std::sqrt(1.0 + static_cast<double>(coefficient[k]) * static_cast<double>(coefficient[k]));
        const double cs = 1.0 / root;
        const double ca = static_cast<double>(coefficient[k]) / root;
        // The first, a middle and the last of the boundaries 0 to 30.
        for (int s : {0, 13, 30}) {
            float in[576] = {};
            float out[576];
            const int up = 18 * s + 17 - k;
            const int down = 18 * (s + 1) + k;
            in[up] = 2.0f;
            in[down] = 3.0f;
            antialias(in, out, granuleOf(1, 1, 0));
            EXPECT_NEAR(out[up], 2.0 * cs - 3.0 * ca, 1e-6) << "k " << k << " boundary " << s;
            EXPECT_NEAR(out[down], 3.0 * cs + 2.0 * ca, 1e-6) << "k " << k << " boundary " << s;
        }
    }
}

TEST(Antialias, PureShortGranuleIsCopied)
{
    float in[576];
    float out[576];
    for (int i = 0; i < 576; ++i) in[i] = static_cast<float>(i % 37) - 18.0f;
    antialias(in, out, granuleOf(1, 2, 0));
    for (int i = 0; i < 576; ++i) ASSERT_EQ(out[i], in[i]) << i;
}

TEST(Antialias, MixedGranuleTreatsOnlyTheFirstBoundary)
{
    float in[576];
    float out[576];
    for (int i = 0; i < 576; ++i) in[i] = 1.0f;
    antialias(in, out, granuleOf(1, 2, 1));
    // On equal lines a butterfly gives cs - ca above the boundary pair's centre line and cs + ca
    // below it or the reverse, and neither is 1 for any of the eight coefficients, so a changed
    // value marks a treated line.
    for (int i = 10; i < 26; ++i) EXPECT_NE(out[i], 1.0f) << i;  // lines 10..17 | 18..25
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], 1.0f) << i;
    for (int i = 26; i < 576; ++i) ASSERT_EQ(out[i], 1.0f) << i;
}

TEST(Antialias, LongGranuleTreatsAllThirtyOneBoundaries)
{
    float in[576];
    float out[576];
    for (int i = 0; i < 576; ++i) in[i] = 1.0f;
    antialias(in, out, granuleOf(1, 3, 0));
    for (int s = 0; s < 32; ++s) {
        for (int t = 0; t < 18; ++t) {
            const bool touched = (s > 0 && t < 8) || (s < 31 && t >= 10);
            if (touched) {
                ASSERT_NE(out[18 * s + t], 1.0f) << s << "/" << t;
            } else {
                ASSERT_EQ(out[18 * s + t], 1.0f) << s << "/" << t;
            }
        }
    }
}

}  // namespace
}  // namespace velophon
