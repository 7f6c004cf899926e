// SPDX-License-Identifier: MIT
// Output at half the sampling rate carries only the band below a quarter of
// the stream's rate: what lies above is not folded back into it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "boundary/library_state.h"
#include "support/decode_harness.h"
#include "support/library_reset.h"
#include "support/test_files.h"
#include "synthesis/subband_equaliser.h"

namespace velophon {
namespace {

double rms(const std::vector<int16_t>& pcm)
{
    double squares = 0;
    for (int16_t value : pcm) squares += static_cast<double>(value) * value;
    return pcm.empty() ? 0 : std::sqrt(squares / static_cast<double>(pcm.size()));
}

struct SweepCase {
    const char* file;
    int32_t channelSelection;  // 2 stereo, 3 mixed, 1 right only
};

class HalfRateBand : public ::testing::TestWithParam<SweepCase> {};

// Sweeps from 11.5 to 19 kHz in a 44.1 kHz stream, as a common encoder
// writes them (tests/data/half-rate): loud at full rate, and at half rate
// nothing of them may come back. Keeping every second output of the full
// synthesis gave an RMS of 15,000 steps near 8.7 kHz; a filtered
// decimation of the full-rate output leaves 1.7 steps.
TEST_P(HalfRateBand, SweepAboveAQuarterOfTheRateIsNotFoldedBack)
{
    const SweepCase& sweep = GetParam();
    const std::vector<uint8_t> bytes =
        test::readFile(std::string(VELOPHON_SOURCE_DIR) + "/tests/data/half-rate/" + sweep.file);
    ASSERT_FALSE(bytes.empty());
    test::DecodeOptions options;
    options.channelSelection = sweep.channelSelection;
    const test::DecodeResult full = test::decodeStream(bytes, options);
    options.halfRate = true;
    const test::DecodeResult half = test::decodeStream(bytes, options);
    ASSERT_EQ(2 * half.pcm.size(), full.pcm.size());
    EXPECT_GT(rms(full.pcm), 10000.0);
    EXPECT_LT(rms(half.pcm), 2.0);
}

INSTANTIATE_TEST_SUITE_P(Sweeps, HalfRateBand,
                         ::testing::Values(SweepCase{"sweep-above-quarter-rate.mp3", 2},
                                           SweepCase{"sweep-above-quarter-rate.mp3", 3},
                                           SweepCase{"sweep-above-quarter-rate.mp2", 2},
                                           SweepCase{"sweep-above-quarter-rate.mp2", 1}));

struct StreamCase {
    const char* name;
    int32_t channelSelection;
    size_t outputChannels;
};

class HalfRateLowerBand : public ::testing::TestWithParam<StreamCase> {};

// The band below a quarter of the rate passes as it is: the half-rate output
// is every second output of the full-rate synthesis with the upper 16
// subbands silenced (by the equaliser), value for value, in every layer.
TEST_P(HalfRateLowerBand, IsTheOddOutputsOfTheFullRateLowerBand)
{
    const std::string path = test::conformanceDir() + "/reference/" + GetParam().name;
    if (!test::fileExists(path)) GTEST_SKIP() << path << " not found";
    const std::vector<uint8_t> bytes = test::readFile(path);
    test::DecodeOptions options;
    options.channelSelection = GetParam().channelSelection;
    options.halfRate = true;
    const test::DecodeResult half = test::decodeStream(bytes, options);

    restoreLoadState();
    float gains[32];
    for (int b = 0; b < 32; ++b) gains[b] = b < 16 ? 1.0f : 0.0f;
    setEqualiserGains(state.synthesis.equaliser, gains);
    options.halfRate = false;
    options.restoreLoad = false;
    const test::DecodeResult full = test::decodeStream(bytes, options);
    restoreLoadState();

    ASSERT_EQ(2 * half.pcm.size(), full.pcm.size());
    ASSERT_GT(rms(half.pcm), 100.0);
    const size_t channels = GetParam().outputChannels;
    for (size_t k = 0; k < half.pcm.size(); ++k) {
        const size_t sample = k / channels, channel = k % channels;
        ASSERT_EQ(half.pcm[k], full.pcm[channels * (2 * sample + 1) + channel]) << "value " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, HalfRateLowerBand,
                         ::testing::Values(StreamCase{"l1-fl1.bit", 2, 2}, StreamCase{"l2-fl16.bit", 2, 2},
                                           StreamCase{"l2-fl16.bit", 3, 1}, StreamCase{"l3-compl.bit", 2, 1},
                                           StreamCase{"l3-sin1k0db.bit", 2, 2},
                                           StreamCase{"l3-sin1k0db.bit", 1, 1}));

}  // namespace
}  // namespace velophon
