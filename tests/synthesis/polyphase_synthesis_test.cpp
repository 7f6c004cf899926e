// SPDX-License-Identifier: MIT
// The fixed-point synthesis: conversion, matrix, history ring, window and the
// eight output layouts.
#include "synthesis/polyphase_synthesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "boundary/library_state.h"
#include "support/library_reset.h"
#include "support/test_files.h"
#include "synthesis/transform_coefficients.h"

namespace velophon {
namespace {

class PolyphaseSynthesisTest : public ::testing::Test {
protected:
    void SetUp() override { restoreLoadState(); }
    PolyphaseSynthesis& synthesis() { return state.synthesis.polyphase; }
};

struct ConversionCase {
    float value;
    int16_t expected;
};

TEST(ConvertSubbandSample, RoundsToNearestEvenAndSaturates)
{
    const ConversionCase cases[] = {
        {2.5f, 32767},
        {-3.0f, -32768},
        {0.5f, 8192},
        {1.0f / 32768, 0},
        {3.0f / 32768, 2},
        {5.0f / 32768, 2},
        {-1.0f / 32768, 0},
        {-3.0f / 32768, -2},
        {32767.0f / 16384, 32767},
        {-2.0f, -32768},
        {1e30f, 32767},
        {-std::numeric_limits<float>::infinity(), -32768},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const ConversionCase& c : cases) {
        EXPECT_EQ(convertSubbandSample(c.value), c.expected) << c.value;
    }
}

TEST_F(PolyphaseSynthesisTest, EverySubbandSaturatesOnConversion)
{
    // Subband 0 saturates by design; the others saturate the same way rather
    // than wrap.
    float block[32] = {};
    block[0] = 2.5f;
    block[1] = 3.0f;
    block[17] = -2.5f;
    block[31] = 0.5f;
    int16_t out[32];
    synthesiseBlock(state, block, 0, out);
    EXPECT_EQ(synthesis().conversion[0], 32767);
    EXPECT_EQ(synthesis().conversion[1], 32767);
    EXPECT_EQ(synthesis().conversion[17], -32768);
    EXPECT_EQ(synthesis().conversion[31], 8192);
}

std::vector<int16_t> randomSamples(std::mt19937& rng, int limit)
{
    std::uniform_int_distribution<int> dist(-limit, limit);
    std::vector<int16_t> x(32);
    for (auto& v : x) v = static_cast<int16_t>(dist(rng));
    return x;
}

TEST(ComputeHistoryValues, FollowTheSymmetriesOfTheMatrix)
{
    std::mt19937 rng(11);
    for (int limit : {0, 100, 4096, 32767}) {
        for (int trial = 0; trial < 200; ++trial) {
            std::vector<int16_t> x = randomSamples(rng, limit);
            int16_t v[64];
            computeHistoryValues(x.data(), v);
            EXPECT_EQ(v[16], 0);
            EXPECT_EQ(v[0], std::min(32767, -v[32]));
            EXPECT_EQ(v[63], v[33]);
            for (int n = 1; n < 16; ++n) EXPECT_EQ(v[48 + n], v[48 - n]);
        }
    }
}

TEST(ComputeHistoryValues, MatchTheMatrixOfTheStandard)
{
    // Inputs small enough that no stage saturates: the only errors are the
    // truncated coefficients (at most the sum of the reduced inputs / 2^14)
    // and the final floor.
    std::mt19937 rng(5);
    for (int trial = 0; trial < 500; ++trial) {
        std::vector<int16_t> x = randomSamples(rng, 800);
        int16_t v[64];
        computeHistoryValues(x.data(), v);
        for (int i = 0; i < 64; ++i) {
            double exact = 0;
            for (int k = 0; k < 32; ++k)
                exact += std::cos((16 + i) * (2 * k + 1) * std::numbers::pi / 64) * x[k];
            EXPECT_NEAR(v[i], exact, 4.0) << "V[" << i << "]";
        }
    }
}

TEST(ComputeHistoryValues, MatrixSumsWrapAt32Bits)
{
    // x[k] = 32767 and x[31 - k] = -32768 make every d[k] 32767: the sums of
    // the d group overflow 32 bits and wrap like the multiply-add lanes.
    int16_t x[32];
    for (int k = 0; k < 16; ++k) {
        x[k] = 32767;
        x[31 - k] = -32768;
    }
    int16_t v[64];
    computeHistoryValues(x, v);
    for (int i = 17; i <= 47; i += 2) {
        int64_t sum = 0;
        for (int k = 0; k < 16; ++k) sum += int64_t{transformCoefficient(i, k)} * 32767;
        int32_t wrapped = static_cast<int32_t>(static_cast<uint32_t>(sum));
        int32_t expected = std::clamp(wrapped >> 14, -32768, 32767);
        EXPECT_EQ(v[i], expected) << "V[" << i << "]";
    }
}

struct WindowSumCase {
    int32_t sum;
    int16_t expected;
};

TEST(ScaleWindowSum, DividesTowardZeroAndSaturates)
{
    const WindowSumCase cases[] = {
        {-8191, 0},
        {-8192, -1},
        {8191, 0},
        {8192, 1},
        {0, 0},
        {-8193, -1},
        {-16384, -2},
        {1 << 28, 32767},
        {(1 << 28) - 1, 32767},
        {INT32_MAX, 32767},
        {-(1 << 28), -32768},
        {INT32_MIN, -32768},
    };
    for (const WindowSumCase& c : cases) EXPECT_EQ(scaleWindowSum(c.sum), c.expected) << c.sum;
}

TEST_F(PolyphaseSynthesisTest, RestartPutsBothPositionsBackAndKeepsHistory)
{
    int16_t zeros[32] = {};
    int16_t out[32];
    for (int16_t& v : out) v = 77;
    synthesiseFixedBlock(state, zeros, 0, out);
    for (int16_t v : out) EXPECT_EQ(v, 0);
    EXPECT_FALSE(synthesis().restartPending.load());
    EXPECT_EQ(synthesis().history[0].position, 0);
    EXPECT_EQ(synthesis().history[1].position, 64);

    // A nonzero block lands at 960..1023; channel 1 does not move.
    int16_t x[32];
    for (int k = 0; k < 32; ++k) x[k] = static_cast<int16_t>(1000 * (k % 5) - 1500);
    int16_t v[64];
    computeHistoryValues(x, v);
    synthesiseFixedBlock(state, x, 0, out);
    EXPECT_EQ(synthesis().history[0].position, 960);
    EXPECT_EQ(synthesis().history[1].position, 64);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(synthesis().history[0].values[960 + i], v[i]);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(synthesis().history[0].values[i], 0);

    // Each channel moves only on its own blocks.
    synthesiseFixedBlock(state, x, 1, out);
    EXPECT_EQ(synthesis().history[0].position, 960);
    EXPECT_EQ(synthesis().history[1].position, 0);

    // A restart on either channel resets both; the old values stay in the
    // ring, so a block of zeros still sees them through the window.
    synthesis().restartPending = true;
    synthesiseFixedBlock(state, zeros, 1, out);
    EXPECT_EQ(synthesis().history[0].position, 64);
    EXPECT_EQ(synthesis().history[1].position, 0);
    synthesiseFixedBlock(state, zeros, 0, out);
    EXPECT_EQ(synthesis().history[0].position, 0);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(synthesis().history[0].values[960 + i], v[i]);
    bool anyNonzero = false;
    for (int16_t value : out) anyNonzero |= value != 0;
    EXPECT_TRUE(anyNonzero);
}

// The standard's synthesis in double precision: V shifted by 64 per block,
// U from V, windowed by D and summed, output at 32768 per 1.0.
class StandardSynthesis {
public:
    explicit StandardSynthesis(std::vector<double> window) : window_(std::move(window)), v_(1024, 0.0) {}

    std::vector<double> run(const float* block)
    {
        for (int i = 1023; i >= 64; --i) v_[i] = v_[i - 64];
        for (int i = 0; i < 64; ++i) {
            double sum = 0;
            for (int k = 0; k < 32; ++k)
                sum +=
                    std::cos((16 + i) * (2 * k + 1) * std::numbers::pi / 64) * static_cast<double>(block[k]);
            v_[i] = sum;
        }
        std::vector<double> out(32, 0.0);
        for (int j = 0; j < 32; ++j) {
            for (int i = 0; i < 8; ++i) {
                out[j] += v_[128 * i + j] * window_[64 * i + j];
                out[j] += v_[128 * i + 96 + j] * window_[64 * i + 32 + j];
            }
            out[j] *= 32768.0;
        }
        return out;
    }

private:
    std::vector<double> window_;
    std::vector<double> v_;
};

TEST_F(PolyphaseSynthesisTest, FollowsTheStandardSynthesisOnBothChannels)
{
    std::vector<double> window = test::listedSynthesisWindow();
    if (window.size() != 512) GTEST_SKIP() << "synth-window.txt not found beside the source tree";
    StandardSynthesis reference[2] = {StandardSynthesis(window), StandardSynthesis(window)};
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-0.02f, 0.02f);
    double worst = 0, squares = 0;
    for (int block = 0; block < 200; ++block) {
        for (int channel = 0; channel < 2; ++channel) {
            float x[32];
            for (int s = 0; s < 32; ++s) {
                // A low tone in subband 1 on top of noise in every band.
                x[s] =
                    dist(rng) +
                    (s == 1 ? 0.25f * std::sin(0.3f * static_cast<float>(block) + static_cast<float>(channel))
                            : 0.0f);
            }
            std::vector<double> expected = reference[channel].run(x);
            int16_t out[32];
            synthesiseBlock(state, x, channel, out);
            for (int j = 0; j < 32; ++j) {
                double error = out[j] - expected[j];
                worst = std::max(worst, std::fabs(error));
                squares += error * error;
            }
        }
    }
    // The matrix truncates its coefficients and floors its outputs, and the
    // window coefficients are rounded to 2^-14: with history values near
    // 14000 that is up to about 0.85 steps per tap. Measured: worst 18, RMS 3.65.
    double rms = std::sqrt(squares / (200 * 2 * 32));
    std::printf("worst %.2f, RMS %.3f steps\n", worst, rms);
    EXPECT_LE(worst, 24.0);
    EXPECT_LE(rms, 4.5);
}

// Blocks beyond the 16-bit form's range against the standard's synthesis,
// whose output is clipped to 16 bits only at the end: loud blocks, then
// quiet ones still reached through the window by the loud history.
struct LoudBlocks {
    const char* what;
    void (*fill)(std::mt19937& rng, float* x);
};

const LoudBlocks loudBlocks[] = {
    // Legal Layer I values at full scale (scale factor 2.0) whose signs
    // follow a row of the matrix: the matrix sums leave 32 bits.
    {"full-scale signs of a matrix row",
     [](std::mt19937& rng, float* x) {
         const int row = 17 + static_cast<int>(rng() % 32);
         const float level = 1.0f + 0.99f * static_cast<float>(rng() % 100) / 100.0f;
         for (int k = 0; k < 32; ++k) {
             const double c = std::cos((16 + row) * (2 * k + 1) * std::numbers::pi / 64);
             x[k] = c < 0 ? -level : level;
         }
     }},
    // Layer III escape values: a few low subbands up to 7.8.
    {"low subbands up to 7.8",
     [](std::mt19937& rng, float* x) {
         std::uniform_real_distribution<float> loud(-7.8f, 7.8f);
         for (int k = 0; k < 32; ++k) x[k] = k < 3 ? loud(rng) : 0.01f * loud(rng);
     }},
};

TEST_F(PolyphaseSynthesisTest, BlocksBeyondSixteenBitsFollowTheStandardSynthesis)
{
    std::vector<double> window = test::listedSynthesisWindow();
    if (window.size() != 512) GTEST_SKIP() << "synth-window.txt not found beside the source tree";
    for (const LoudBlocks& loud : loudBlocks) {
        SCOPED_TRACE(loud.what);
        restoreLoadState();
        StandardSynthesis reference(window);
        std::mt19937 rng(17);
        std::uniform_real_distribution<float> quiet(-0.05f, 0.05f);
        double worst = 0, squares = 0;
        int values = 0;
        for (int block = 0; block < 480; ++block) {
            // Four loud blocks in every 24, then quiet ones.
            const int phase = block % 24;
            float x[32];
            if (phase < 4) {
                loud.fill(rng, x);
            } else {
                for (int s = 0; s < 32; ++s)
                    x[s] = quiet(rng) + (s == 1 ? 0.3f * std::sin(0.2f * static_cast<float>(block)) : 0.0f);
            }
            const std::vector<double> expected = reference.run(x);
            int16_t out[32];
            synthesiseBlock(state, x, 0, out);
            for (int j = 0; j < 32; ++j) {
                const double error = out[j] - std::clamp(expected[j], -32768.0, 32767.0);
                worst = std::max(worst, std::fabs(error));
                squares += error * error;
                ++values;
            }
            // The wide history lasts while a loud block is in the window's reach.
            if (phase == 3) {
                EXPECT_EQ(synthesis().history[0].wideBlocksLeft, wideReach);
            }
            if (phase == 3 + wideReach) {
                EXPECT_EQ(synthesis().history[0].wideBlocksLeft, 0);
            }
        }
        const double rms = std::sqrt(squares / values);
        std::printf("%s: worst %.2f, RMS %.3f steps\n", loud.what, worst, rms);
        // The truncated matrix and rounded window coefficients, as for quiet
        // blocks (FollowsTheStandardSynthesisOnBothChannels), err in
        // proportion to the loud history. Measured: RMS 5.6 and 5.4, worst
        // 51 and 34 steps; saturated and wrapped at 16 and 32 bits instead,
        // the same blocks gave RMS 8260 and 10259 steps.
        EXPECT_LE(rms, 8.0);
        EXPECT_LE(worst, 80.0);
    }
}

class OutputLayoutTest : public ::testing::Test {
protected:
    int16_t first[32], second[32];
    int16_t slots[72];

    void SetUp() override
    {
        for (int i = 0; i < 32; ++i) {
            first[i] = static_cast<int16_t>(100 + i);
            second[i] = static_cast<int16_t>(-200 - i);
        }
        for (int16_t& s : slots) s = 9999;
    }
};

TEST_F(OutputLayoutTest, MonoAndHalfMono)
{
    placeOutput(OutputLayout::Mono, first, slots);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(slots[i], first[i]);
    EXPECT_EQ(slots[32], 9999);

    SetUp();
    placeOutput(OutputLayout::HalfMono, first, slots);
    for (int m = 0; m < 16; ++m) EXPECT_EQ(slots[m], first[2 * m + 1]);
    EXPECT_EQ(slots[16], 9999);
}

TEST_F(OutputLayoutTest, StereoFirstStagesGroupsOfFour)
{
    placeOutput(OutputLayout::StereoFirst, first, slots);
    for (int g = 0; g < 8; ++g) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(slots[8 * g + i], first[4 * g + i]);
            EXPECT_EQ(slots[8 * g + 4 + i], 9999);
        }
    }
}

TEST_F(OutputLayoutTest, StereoPairInterleavesFirstChannelFirst)
{
    placeOutput(OutputLayout::StereoFirst, first, slots);
    placeOutput(OutputLayout::StereoSecond, second, slots);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(slots[2 * i], first[i]);
        EXPECT_EQ(slots[2 * i + 1], second[i]);
    }
    EXPECT_EQ(slots[64], 9999);
}

TEST_F(OutputLayoutTest, StereoSecondAloneInterleavesWhatTheSlotsHeld)
{
    for (int i = 0; i < 64; ++i) slots[i] = static_cast<int16_t>(i);
    placeOutput(OutputLayout::StereoSecond, second, slots);
    for (int g = 0; g < 8; ++g) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(slots[8 * g + 2 * i], 8 * g + i);
            EXPECT_EQ(slots[8 * g + 2 * i + 1], second[4 * g + i]);
        }
    }
}

TEST_F(OutputLayoutTest, HalfStereoPairInterleavesOddOutputs)
{
    placeOutput(OutputLayout::HalfStereoFirst, first, slots);
    placeOutput(OutputLayout::HalfStereoSecond, second, slots);
    for (int m = 0; m < 16; ++m) {
        EXPECT_EQ(slots[2 * m], first[2 * m + 1]);
        EXPECT_EQ(slots[2 * m + 1], second[2 * m + 1]);
    }
    EXPECT_EQ(slots[32], 9999);
}

struct MixCase {
    int16_t first, second, expected;
};

TEST_F(OutputLayoutTest, MixesHalveBothOperandsFirst)
{
    const MixCase cases[] = {
        {1, 1, 0}, {-1, -1, -2}, {32767, 32767, 32766}, {-32768, -32768, -32768}, {3, -3, -1}, {100, 50, 75},
    };
    for (const MixCase& c : cases) {
        int16_t y[32];
        for (int16_t& v : y) v = c.second;
        for (int i = 0; i < 32; ++i) slots[i] = c.first;
        placeOutput(OutputLayout::MixSecond, y, slots);
        for (int i = 0; i < 32; ++i) EXPECT_EQ(slots[i], c.expected) << c.first << " + " << c.second;
        EXPECT_EQ(slots[32], 9999);

        for (int i = 0; i < 16; ++i) slots[i] = c.first;
        placeOutput(OutputLayout::HalfMixSecond, y, slots);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(slots[i], c.expected) << c.first << " + " << c.second;
        EXPECT_EQ(slots[16], c.expected);  // slot 16 still holds the full-rate mix
    }
}

TEST_F(OutputLayoutTest, HalfMixUsesOddOutputs)
{
    for (int i = 0; i < 16; ++i) slots[i] = 0;
    placeOutput(OutputLayout::HalfMixSecond, first, slots);
    for (int m = 0; m < 16; ++m) EXPECT_EQ(slots[m], first[2 * m + 1] >> 1);
}

TEST_F(PolyphaseSynthesisTest, StereoPassesUseTheirOwnHistories)
{
    // The interleaved pair equals two mono syntheses on the two histories.
    float left[32], right[32];
    for (int s = 0; s < 32; ++s) {
        left[s] = 0.02f * static_cast<float>(s % 7) - 0.05f;
        right[s] = -0.03f * static_cast<float>(s % 5) + 0.04f;
    }
    int16_t monoLeft[3][32], monoRight[3][32], stereo[3][64], half[3][32];
    for (int block = 0; block < 3; ++block) {
        float l[32], r[32];
        std::copy(left, left + 32, l);
        std::copy(right, right + 32, r);
        synthesis().outputLayout = OutputLayout::Mono;
        synthesiseBlock(state, l, 0, monoLeft[block]);
        synthesiseBlock(state, r, 1, monoRight[block]);
    }
    for (OutputLayout pair : {OutputLayout::StereoFirst, OutputLayout::HalfStereoFirst}) {
        restoreLoadState();
        for (int block = 0; block < 3; ++block) {
            float l[32], r[32];
            std::copy(left, left + 32, l);
            std::copy(right, right + 32, r);
            int16_t* dest = pair == OutputLayout::StereoFirst ? stereo[block] : half[block];
            synthesis().outputLayout = pair;
            synthesiseBlock(state, l, 0, dest);
            synthesis().outputLayout = static_cast<OutputLayout>(static_cast<int>(pair) + 1);
            synthesiseBlock(state, r, 1, dest);
        }
    }
    for (int block = 0; block < 3; ++block) {
        for (int i = 0; i < 32; ++i) {
            EXPECT_EQ(stereo[block][2 * i], monoLeft[block][i]);
            EXPECT_EQ(stereo[block][2 * i + 1], monoRight[block][i]);
        }
        for (int m = 0; m < 16; ++m) {
            EXPECT_EQ(half[block][2 * m], monoLeft[block][2 * m + 1]);
            EXPECT_EQ(half[block][2 * m + 1], monoRight[block][2 * m + 1]);
        }
    }
}

TEST_F(PolyphaseSynthesisTest, FullScaleInputInEveryBandStaysDefined)
{
    // Near full scale in every subband the 32-bit sums overflow: they wrap,
    // and every narrowing saturates (sanitizer builds check the arithmetic).
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> pick(0, 2);
    const float levels[3] = {-2.0f, 0.0f, 2.0f};
    int16_t out[64];  // the stereo layouts write 64 slots
    for (int block = 0; block < 2000; ++block) {
        float x[32];
        for (float& v : x) v = levels[pick(rng)];
        synthesis().outputLayout = static_cast<OutputLayout>(block % 8);
        synthesiseBlock(state, x, block % 2, out);
    }
    EXPECT_GE(synthesis().history[0].position, 0);
    EXPECT_LT(synthesis().history[0].position, 1024);
}

}  // namespace
}  // namespace velophon
