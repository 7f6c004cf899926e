// SPDX-License-Identifier: MIT
// The hybrid filterbank of a subband: inverse MDCT, window by block type and
// overlap with the previous granule, checked by reconstructing a signal from
// its forward transform across block-type changes.
#include "decode/layer3_hybrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "boundary/library_state.h"
#include "boundary/stream_reset.h"
#include "decode/layer3_imdct.h"
#include "input/main_data_reservoir.h"
#include "support/cpu_forms.h"
#include "support/library_reset.h"

namespace velophon {
namespace {

constexpr double pi = 3.14159265358979323846;

GranuleInfo granuleOf(uint32_t blockType, uint32_t mixed = 0)
{
    GranuleInfo g;
    g.windowSwitching = blockType != 0 ? 1 : 0;
    g.blockType = blockType;
    g.mixedBlock = mixed;
    return g;
}

double analysisWindow(uint32_t blockType, int i)
{
    const double longSine = std::sin(pi / 36 * (i + 0.5));
    switch (blockType) {
        case 1:
            return i < 18 ? longSine : i < 24 ? 1.0 : i < 30 ? std::sin(pi / 12 * (i - 17.5)) : 0.0;
        case 2:
            return i < 12 ? std::sin(pi / 12 * (i + 0.5)) : 0.0;
        case 3:
            return i < 6 ? 0.0 : i < 12 ? std::sin(pi / 12 * (i - 5.5)) : i < 18 ? 1.0 : longSine;
        default:
            return longSine;
    }
}

// Forward MDCT of 36 samples as an encoder forms it; the short form places
// its three windows interleaved (line m of window j at j + 3m) and is scaled
// by 3 so that long and short blocks reconstruct with the same gain, 9.
void forwardTransform(const double* z, uint32_t blockType, float out[18])
{
    if (blockType != 2) {
        for (int k = 0; k < 18; ++k) {
            double sum = 0.0;
            for (int i = 0; i < 36; ++i) {
                sum += analysisWindow(blockType, i) * z[i] * std::cos(pi / 72 * (2 * i + 19) * (2 * k + 1));
            }
            out[k] = static_cast<float>(sum);
        }
        return;
    }
    for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 6; ++k) {
            double sum = 0.0;
            for (int i = 0; i < 12; ++i) {
                sum +=
                    analysisWindow(2, i) * z[6 + 6 * j + i] * std::cos(pi / 24 * (2 * i + 7) * (2 * k + 1));
            }
            out[j + 3 * k] = static_cast<float>(3.0 * sum);
        }
    }
}

class Hybrid : public ::testing::Test {
protected:
    OverlapStore overlap;
};

TEST_F(Hybrid, ReconstructsSignalAcrossBlockTypeChanges)
{
    const uint32_t sequence[] = {0, 1, 2, 2, 3, 0, 1, 3, 0};
    const int granules = sizeof sequence / sizeof sequence[0];
    std::vector<double> signal(18 * (granules + 1));
    uint32_t seed = 7;
    for (double& v : signal) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<double>(seed >> 8) / (1u << 24) - 0.5;
    }

    for (int g = 0; g < granules; ++g) {
        float spectrum[18];
        forwardTransform(&signal[18 * g], sequence[g], spectrum);
        float out[18];
        hybridSubband(spectrum, out, 4, 1, granuleOf(sequence[g]), overlap);
        if (g == 0) continue;  // its first half has no predecessor
        for (int t = 0; t < 18; ++t) {
            ASSERT_NEAR(out[t], 9.0 * signal[18 * g + t], 2e-5)
                << "granule " << g << " (block type " << sequence[g] << ") slot " << t;
        }
    }
}

TEST_F(Hybrid, ResetRequestClearsBothChannelsAtTheNextSubband)
{
    for (auto& channel : overlap.values) {
        for (auto& subband : channel) {
            for (float& v : subband) v = 1.0f;
        }
    }
    overlap.overlapResetPending = false;
    const float silence[18] = {};
    float out[18];
    hybridSubband(silence, out, 0, 0, granuleOf(0), overlap);
    EXPECT_EQ(out[0], 1.0f);  // no request: the overlap is added

    requestOverlapReset(overlap);
    hybridSubband(silence, out, 7, 0, granuleOf(0), overlap);
    for (float v : out) EXPECT_EQ(v, 0.0f);
    EXPECT_FALSE(overlap.overlapResetPending);
    for (int s = 0; s < 32; ++s) {
        for (int t = 0; t < 18; ++t) ASSERT_EQ(overlap.values[1][s][t], 0.0f) << s << "/" << t;
    }
}

TEST_F(Hybrid, FirstGranuleAfterLoadIsItsOwnFirstHalf)
{
    for (float& v : overlap.values[0][3]) v = 5.0f;  // stale values present at load are not heard
    float in[18];
    for (int m = 0; m < 18; ++m) in[m] = 0.1f * static_cast<float>(m + 1);
    float expected[36];
    imdct(in, expected, 0);
    float out[18];
    hybridSubband(in, out, 3, 0, granuleOf(0), overlap);
    for (int t = 0; t < 18; ++t) {
        EXPECT_EQ(out[t], expected[t]) << t;
        EXPECT_EQ(overlap.values[0][3][t], expected[18 + t]) << t;
    }
}

TEST_F(Hybrid, MixedGranuleUsesLongWindowInTheTwoLowestSubbands)
{
    overlap.overlapResetPending = false;
    float in[18];
    for (int m = 0; m < 18; ++m) in[m] = 1.0f - 0.05f * static_cast<float>(m);
    float longForm[36];
    float shortForm[36];
    imdct(in, longForm, 0);
    imdct(in, shortForm, 2);
    const GranuleInfo mixed = granuleOf(2, 1);
    for (int s = 0; s < 32; ++s) {
        float out[18];
        hybridSubband(in, out, s, 0, mixed, overlap);
        const float* expected = s < 2 ? longForm : shortForm;
        for (int t = 0; t < 18; ++t) ASSERT_EQ(out[t], expected[t]) << "subband " << s << " slot " << t;
    }
}

TEST_F(Hybrid, ShortSubbandCarriesNothingIntoTheLastSixSlots)
{
    overlap.overlapResetPending = false;
    float in[18];
    for (int m = 0; m < 18; ++m) in[m] = 1.0f + static_cast<float>(m);
    float out[18];
    hybridSubband(in, out, 9, 0, granuleOf(2), overlap);
    const float silence[18] = {};
    hybridSubband(silence, out, 9, 0, granuleOf(2), overlap);
    for (int t = 0; t < 12; ++t) EXPECT_NE(out[t], 0.0f) << t;
    for (int t = 12; t < 18; ++t) EXPECT_EQ(out[t], 0.0f) << t;
}

TEST_F(Hybrid, ChannelNotTransformedKeepsItsOverlap)
{
    overlap.overlapResetPending = false;
    float in[18];
    for (int m = 0; m < 18; ++m) in[m] = 0.5f;
    float expected[36];
    imdct(in, expected, 0);
    float out[18];
    hybridSubband(in, out, 12, 1, granuleOf(0), overlap);
    for (int g = 0; g < 3; ++g) hybridSubband(in, out, 12, 0, granuleOf(0), overlap);  // only channel 0 runs
    const float silence[18] = {};
    hybridSubband(silence, out, 12, 1, granuleOf(0), overlap);
    for (int t = 0; t < 18; ++t) EXPECT_EQ(out[t], expected[18 + t]) << t;
}

// A whole channel through every form the process runs and through the plain
// transform subband by subband: the same outputs and kept values bit for bit,
// for every block type and mixed granules, with the last line in use
// anywhere (subbands above it only carry their overlap), signed zeros in the
// zero tail and among the kept values, and granule after granule so that the
// kept values of one feed the next.
TEST(HybridChannel, EveryFormMatchesThePlainTransformBitForBit)
{
    struct Case {
        uint32_t blockType;
        uint32_t mixed;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {2, 1}};
    restoreLoadState();
    Layer3State& layer3 = state.decode.layer3;
    uint32_t seed = 41;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    float kept[2][32][18];
    for (auto& channel : kept) {
        for (auto& subband : channel) {
            for (float& v : subband)
                v = next() % 4 == 0 ? -0.0f : (static_cast<float>(next() % 2001) - 1000.0f) * 1e-3f;
        }
    }
    for (int trial = 0; trial < 400; ++trial) {
        const Case& c = cases[trial % 5];
        const int channel = (trial / 5) % 2;
        GranuleInfo& info = layer3.sideInfo.granules[channel][0];
        info = GranuleInfo{};
        info.windowSwitching = c.blockType != 0 ? 1 : 0;
        info.blockType = c.blockType;
        info.mixedBlock = c.mixed;
        // Every fourth granule silent; otherwise the last line in use at random.
        const int32_t used = trial % 4 == 3 ? 0 : static_cast<int32_t>(next() % 577);
        float spectrum[576];
        for (int32_t i = 0; i < 576; ++i) {
            const uint32_t r = next();
            spectrum[i] = i >= used
                              ? (r % 2 ? 0.0f : -0.0f)
                              : (r % 7 == 0 ? 0.0f : (static_cast<float>(r % 200001) - 100000.0f) * 1e-4f);
        }
        float expected[576], expectedKept[2][32][18];
        // The plain transform first, then every form and the picked one.
        std::vector<CpuForm<HybridForm>> forms = test::runnableForms(hybridForms());
        forms.push_back({"picked", 0, {}});
        for (size_t f = 0; f < forms.size(); ++f) {
            std::memcpy(layer3.antialias.spectrum, spectrum, sizeof spectrum);
            std::memcpy(layer3.overlap.values, kept, sizeof kept);
            layer3.overlap.overlapResetPending = false;
            layer3.hybrid.plainTransform = false;
            for (float& v : layer3.hybrid.output) v = 7.0f;  // shows an output left unwritten
            if (f + 1 < forms.size()) {
                hybridChannelInForm(state, 0, channel, forms[f].form);
            } else {
                hybridChannel(state, 0, channel);
            }
            if (f == 0) {
                std::memcpy(expected, layer3.hybrid.output, sizeof expected);
                std::memcpy(expectedKept, layer3.overlap.values, sizeof expectedKept);
                continue;
            }
            ASSERT_EQ(std::memcmp(layer3.hybrid.output, expected, sizeof expected), 0)
                << forms[f].name << ", trial " << trial;
            ASSERT_EQ(std::memcmp(layer3.overlap.values, expectedKept, sizeof expectedKept), 0)
                << forms[f].name << ", trial " << trial;
        }
        std::memcpy(kept, expectedKept, sizeof kept);
    }
    restoreLoadState();
}

// The decoder reset zeroes the spectrum buffers but not the overlap, which
// only the reservoir's reset clears, through the request.
TEST(Layer3Reset, DecoderResetZeroesBuffersAndReservoirResetRequestsOverlapClear)
{
    restoreLoadState();
    Layer3State& layer3 = state.decode.layer3;
    layer3.overlap.overlapResetPending = false;
    layer3.dequant.spectrum[1][5] = 1.0f;
    layer3.stereo.spectrum[0][7] = 1.0f;
    layer3.reorder.spectrum[9] = 1.0f;
    layer3.antialias.spectrum[11] = 1.0f;
    layer3.hybrid.output[575] = 1.0f;
    layer3.overlap.values[1][31][17] = 1.0f;

    resetDecoderState(state);
    EXPECT_EQ(layer3.dequant.spectrum[1][5], 0.0f);
    EXPECT_EQ(layer3.stereo.spectrum[0][7], 0.0f);
    EXPECT_EQ(layer3.reorder.spectrum[9], 0.0f);
    EXPECT_EQ(layer3.antialias.spectrum[11], 0.0f);
    EXPECT_EQ(layer3.hybrid.output[575], 0.0f);
    EXPECT_EQ(layer3.overlap.values[1][31][17], 1.0f);
    EXPECT_FALSE(layer3.overlap.overlapResetPending);

    resetMainData(state);
    EXPECT_TRUE(layer3.overlap.overlapResetPending);
    restoreLoadState();
}

}  // namespace
}  // namespace velophon
