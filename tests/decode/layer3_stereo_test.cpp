// SPDX-License-Identifier: MIT
// Stereo processing of a granule: plain copy, mid/side, and the intensity
// layouts of long, short and mixed granules.
#include "decode/layer3_stereo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "decode/layer3_scale_factor_bands.h"

namespace velophon {
namespace {

constexpr StereoMode plain{false, false};
constexpr StereoMode midSide{true, false};
constexpr StereoMode intensity{false, true};

class Stereo : public ::testing::Test {
protected:
    void run(StereoMode mode, int32_t channels = 2, int32_t rate = 0)
    {
        processStereo(in, s, right, granule, mode, channels, rate);
    }
    float left(int i) const { return s.spectrum[0][i]; }
    float rightOut(int i) const { return s.spectrum[1][i]; }

    float in[2][576] = {};
    StereoState s;
    ScaleFactors right;
    GranuleInfo granule;
};

TEST(StereoModeOf, OnlyJointStereoEnablesEitherTool)
{
    struct Case {
        int32_t mode, extension;
        bool midSide, intensity;
    };
    const Case cases[] = {{1, 0, false, false}, {1, 1, false, true},  {1, 2, true, false}, {1, 3, true, true},
                          {0, 3, false, false}, {2, 3, false, false}, {3, 3, false, false}};
    for (const Case& c : cases) {
        const StereoMode m = stereoModeOf(c.mode, c.extension);
        EXPECT_EQ(m.midSide, c.midSide) << c.mode << "/" << c.extension;
        EXPECT_EQ(m.intensity, c.intensity) << c.mode << "/" << c.extension;
    }
}

TEST_F(Stereo, PlainStereoCopiesBothChannels)
{
    for (int i = 0; i < 576; ++i) {
        in[0][i] = static_cast<float>(i);
        in[1][i] = -static_cast<float>(i) * 0.5f;
    }
    run(plain);
    for (int i = 0; i < 576; ++i) {
        ASSERT_EQ(left(i), in[0][i]);
        ASSERT_EQ(rightOut(i), in[1][i]);
    }
}

TEST_F(Stereo, OneChannelCopiesChannelZeroAndClearsChannelOne)
{
    for (int i = 0; i < 576; ++i) {
        in[0][i] = 1.0f + static_cast<float>(i);
        in[1][i] = 3.0f;  // left over from an earlier two-channel frame: must not leak
        s.spectrum[1][i] = 5.0f;
    }
    run(intensity, 1);
    for (int i = 0; i < 576; ++i) {
        ASSERT_EQ(left(i), in[0][i]);
        ASSERT_EQ(rightOut(i), 0.0f);
    }
}

TEST_F(Stereo, MidSideFormsSumAndDifference)
{
    struct Case {
        float m, side;
    };
    const Case cases[] = {{1.0f, 0.0f}, {-2.5f, 0.0f}, {3.0f, 1.0f}, {0.0f, -4.0f}, {0.0f, 0.0f}};
    int line = 0;
    for (const Case& c : cases) {
        in[0][line] = c.m;
        in[1][line] = c.side;
        ++line;
    }
    run(midSide);
    line = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(left(line), static_cast<float>((c.m + c.side) * 0.70710677f)) << line;
        EXPECT_EQ(rightOut(line), static_cast<float>((c.m - c.side) * 0.70710677f)) << line;
        ++line;
    }
    EXPECT_EQ(left(0), rightOut(0));  // S = 0: both sides M / sqrt(2)
}

// Long granule, silent right channel: bands 1..20 take the right channel's
// factors as positions; the ratio tan(pos * pi/12) splits M between sides.
TEST_F(Stereo, IntensityPositionsSplitMidBetweenSides)
{
    struct Case {
        int32_t position;
        double leftShare, rightShare;
    };
    const Case cases[] = {{0, 0.0, 1.0}, {1, 0.2113249, 0.7886751}, {3, 0.5, 0.5}, {6, 1.0, 0.0}};
    const ScaleFactorBands& bands = scaleFactorBands[0];
    int32_t band = 2;
    for (const Case& c : cases) {
        right.longFactors[band] = c.position;
        in[0][bands.longBound[band]] = 8.0f;
        band += 3;
    }
    run(intensity);
    band = 2;
    for (const Case& c : cases) {
        const int32_t line = bands.longBound[band];
        EXPECT_NEAR(left(line), 8.0 * c.leftShare, 1e-5) << "position " << c.position;
        EXPECT_NEAR(rightOut(line), 8.0 * c.rightShare, 1e-5) << "position " << c.position;
        band += 3;
    }
}

TEST_F(Stereo, PositionsSevenToFifteenTakeThePlainOrMidSidePath)
{
    // 7 is "not coded"; 8..15 are invalid positions, and 9 would make 1 + tan
    // zero. All of them keep the lines out of the intensity formula.
    const ScaleFactorBands& bands = scaleFactorBands[0];
    for (int32_t band = 1; band <= 9; ++band) {
        right.longFactors[band] = 6 + band;  // 7..15
        in[0][bands.longBound[band]] = 2.0f;
    }
    run(StereoMode{true, true});
    for (int32_t band = 1; band <= 9; ++band) {
        const int32_t line = bands.longBound[band];
        EXPECT_EQ(left(line), static_cast<float>(2.0f * 0.70710677f)) << "position " << 6 + band;
        EXPECT_EQ(rightOut(line), static_cast<float>(2.0f * 0.70710677f)) << "position " << 6 + band;
    }
}

// The bound of intensity coding in a long granule is the band above the
// right channel's highest nonzero line; band 21 follows band 20.
TEST_F(Stereo, LongGranuleCodesBandsAboveTheLastNonzeroRightLine)
{
    for (int32_t rate = 0; rate < 3; ++rate) {
        const ScaleFactorBands& bands = scaleFactorBands[rate];
        for (int32_t b = 0; b < 21; ++b) right.longFactors[b] = b % 7;
        right.longFactors[20] = 4;
        for (float& v : in[1]) v = 0.0f;
        in[1][bands.longBound[10]] = 1.0f;
        in[1][3] = -0.0f;  // negative zero is zero
        for (float& v : in[0]) v = 1.0f;
        run(intensity, 2, rate);
        for (int32_t i = 0; i < 576; ++i) {
            int32_t band = 0;
            while (bands.longBound[band + 1] <= i) ++band;
            const int32_t expected = band <= 10 ? 7 : band >= 20 ? 4 : band % 7;
            ASSERT_EQ(s.intensityPosition[i], expected) << "rate " << rate << " line " << i;
        }
        EXPECT_EQ(rightOut(bands.longBound[10]), 1.0f);  // below the bound: plain
        const float ratio = static_cast<float>(std::tan(4 * 0.2617993877991492));
        EXPECT_EQ(s.intensityRatio[575], ratio);
    }
}

TEST_F(Stereo, LongGranuleWithSilentRightChannelCodesFromBandOne)
{
    for (int32_t b = 0; b < 21; ++b) right.longFactors[b] = 3;
    run(intensity);
    const ScaleFactorBands& bands = scaleFactorBands[0];
    for (int32_t i = 0; i < bands.longBound[1]; ++i) EXPECT_EQ(s.intensityPosition[i], 7) << i;
    for (int32_t i = bands.longBound[1]; i < 576; ++i) ASSERT_EQ(s.intensityPosition[i], 3) << i;
}

TEST_F(Stereo, LongGranuleWithNonzeroTopLineCodesNothing)
{
    for (int32_t b = 0; b < 21; ++b) right.longFactors[b] = 3;
    in[1][575] = 1.0f;
    run(intensity);
    for (int32_t i = 0; i < 576; ++i) ASSERT_EQ(s.intensityPosition[i], 7) << i;
}

// Short granules are scanned window by window from band 12 down.
TEST_F(Stereo, PureShortGranuleFindsTheBoundPerWindow)
{
    const int32_t rate = 2;
    const int32_t* bound = scaleFactorBands[rate].shortBound;
    auto width = [bound](int b) { return bound[b + 1] - bound[b]; };
    auto line = [&](int b, int w, int f) { return 3 * bound[b] + w * width(b) + f; };
    granule.windowSwitching = 1;
    granule.blockType = 2;
    for (int w = 0; w < 3; ++w) {
        for (int b = 0; b < 12; ++b) right.shortFactors[w][b] = (w + b) % 7;
    }
    in[1][line(5, 1, width(5) - 1)] = 0.5f;  // window 1: bands 6.. coded
    in[1][line(0, 2, 0)] = 0.5f;             // window 2: bands 1.. coded
    // window 0 silent: bands 0.. coded
    run(intensity, 2, rate);

    const int firstCoded[3] = {0, 6, 1};
    for (int w = 0; w < 3; ++w) {
        for (int b = 0; b <= 12; ++b) {
            const int32_t expected = b < firstCoded[w] ? 7 : (w + (b == 12 ? 11 : b)) % 7;
            for (int f = 0; f < width(b); ++f) {
                ASSERT_EQ(s.intensityPosition[line(b, w, f)], expected) << "window " << w << " band " << b;
            }
        }
    }
}

// Mixed granule: short bands 3..12 per window, and the long bands 0..7 only
// when no window's bound lies above band 3.
TEST_F(Stereo, MixedGranuleCodesLongBandsOnlyWhenEveryWindowStartsAtBandThree)
{
    const int32_t* bound = scaleFactorBands[0].shortBound;
    const int32_t* longBound = scaleFactorBands[0].longBound;
    auto width = [bound](int b) { return bound[b + 1] - bound[b]; };
    granule.windowSwitching = 1;
    granule.blockType = 2;
    granule.mixedBlock = 1;
    for (int b = 0; b < 8; ++b) right.longFactors[b] = 2;
    for (int w = 0; w < 3; ++w) {
        for (int b = 0; b < 12; ++b) right.shortFactors[w][b] = 5;
    }

    in[1][longBound[4]] = 1.0f;  // long band 4 nonzero: long bands 5..7 coded
    run(intensity);
    for (int32_t i = 0; i < longBound[5]; ++i) EXPECT_EQ(s.intensityPosition[i], 7) << i;
    for (int32_t i = longBound[5]; i < 36; ++i) EXPECT_EQ(s.intensityPosition[i], 2) << i;
    for (int32_t i = 36; i < 576; ++i) ASSERT_EQ(s.intensityPosition[i], 5) << i;

    in[1][3 * bound[3] + 2 * width(3)] = 1.0f;  // window 2 nonzero in band 3: its start is 4
    run(intensity);
    for (int32_t i = 0; i < 36; ++i) EXPECT_EQ(s.intensityPosition[i], 7) << i;
    for (int f = 0; f < width(3); ++f) {
        EXPECT_EQ(s.intensityPosition[3 * bound[3] + f], 5);
        EXPECT_EQ(s.intensityPosition[3 * bound[3] + 2 * width(3) + f], 7);
    }
}

}  // namespace
}  // namespace velophon

namespace velophon {
namespace {

// The fast form for two channels without intensity stereo against
// processStereo: the same spectra bit for bit and the same positions, with
// and without mid/side, on random and special values.
TEST(StereoWithoutIntensity, MatchesProcessStereoBitForBit)
{
    std::mt19937 rng(37);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    const float specials[] = {0.0f,    -0.0f,    std::numeric_limits<float>::infinity(),
                              3.0e38f, -3.0e38f, std::numeric_limits<float>::denorm_min()};
    static StereoState reference, fast;
    for (int trial = 0; trial < 200; ++trial) {
        static float in[2][576];
        for (auto& channel : in) {
            for (float& line : channel) {
                const uint32_t r = static_cast<uint32_t>(rng());
                line = r % 13 == 0 ? specials[r % 6] : normal(rng) * (r % 2 ? 1e-3f : 1e4f);
            }
        }
        const bool withMidSide = trial % 2 == 0;
        StereoMode mode;
        mode.midSide = withMidSide;
        reference = StereoState{};
        fast = StereoState{};
        processStereo(in, reference, ScaleFactors{}, GranuleInfo{}, mode, 2, trial % 3);
        processStereoWithoutIntensity(in, fast, withMidSide);
        ASSERT_EQ(std::memcmp(reference.spectrum, fast.spectrum, sizeof reference.spectrum), 0)
            << "trial " << trial;
        ASSERT_EQ(std::memcmp(reference.intensityPosition, fast.intensityPosition,
                              sizeof reference.intensityPosition),
                  0);
    }
}

}  // namespace
}  // namespace velophon

namespace velophon {
namespace {

// At the lower rates a position lowers one channel by steps of 2^-1/4
// (intensity_scale 0) or 2^-1/2 (1): odd positions the left, even ones the
// right; the band's illegal position (2^slen - 1) is not intensity-coded.
TEST(LowerRateStereo, PositionsGiveTheLowerRateGainsAndTheIllegalOneIsPlain)
{
    struct Case {
        int32_t position, illegal, intensityScale;
        double leftGain, rightGain;
    };
    const Case cases[] = {
        {0, 7, 0, 1.0, 1.0},
        {1, 7, 0, std::pow(2.0, -0.25), 1.0},
        {2, 7, 0, 1.0, std::pow(2.0, -0.25)},
        {5, 7, 1, std::pow(2.0, -1.5), 1.0},
        {30, 31, 1, 1.0, std::pow(2.0, -7.5)},
        {7, 7, 0, 8.0, 0.0},  // illegal: the channels as they are (right 0)
        {0, 0, 0, 8.0, 0.0},  // a partition of length 0: illegal too
    };
    const int32_t rate = 3;  // 22.05 kHz
    const ScaleFactorBands& bands = scaleFactorBands[rate];
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << ", illegal " << c.illegal);
        static float in[2][576];
        std::memset(in, 0, sizeof in);
        StereoState s;
        ScaleFactors right;
        GranuleInfo granule;
        right.intensityScale = c.intensityScale;
        const int32_t band = 4;
        right.longFactors[band] = c.position;
        right.longIllegal[band] = c.illegal;
        in[0][bands.longBound[band]] = 8.0f;
        processStereo(in, s, right, granule, {false, true}, 2, rate, true);
        const int32_t line = bands.longBound[band];
        const bool coded = c.position != c.illegal;
        EXPECT_NEAR(s.spectrum[0][line], coded ? 8.0 * c.leftGain : c.leftGain, 1e-5);
        EXPECT_NEAR(s.spectrum[1][line], coded ? 8.0 * c.rightGain : c.rightGain, 1e-5);
    }
}

}  // namespace
}  // namespace velophon
