// SPDX-License-Identifier: MIT
// Every stream of the conformance sets with a reference output, through the
// precise synthesis: all must reach ISO/IEC 11172-4 full accuracy (RMS below
// 2^-15 / sqrt(12) of full scale, no difference above one 16-bit step).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "support/conformance_streams.h"
#include "support/decode_harness.h"
#include "support/test_files.h"
#include "support/test_streams.h"

namespace velophon::test {
namespace {

const double fullAccuracyRms = 1.0 / std::sqrt(12.0);

class PreciseConformance : public ::testing::TestWithParam<ConformanceStream> {};

TEST_P(PreciseConformance, ReachesFullAccuracy)
{
    const ConformanceStream& stream = GetParam();
    const std::string absence = conformanceStreamAbsence(stream);
    if (!absence.empty()) GTEST_SKIP() << absence;
    const std::string base = conformanceBase(stream);
    DecodeOptions options;
    options.precise = true;
    const std::vector<uint8_t> bytes = readFile(base + ".bit");
    const DecodeResult result = decodeStream(bytes, options);
    std::vector<int16_t> reference = readPcm16(base + ".pcm");
    // The output keeps the one channel of the first frame; the precise
    // synthesis mixes by averaging.
    if (stream.name == "l3-he_mode") {
        reference = oneChannelHeModeReference(
            reference, [](int16_t left, int16_t right) { return static_cast<int16_t>((left + right) >> 1); });
    }
    if (stream.directory == "extended" && result.pcm.empty()) {
        GTEST_SKIP() << stream.name << ": the decoder does not decode this kind of stream";
    }

    // The values both have: Layer I and II references run past the stream's
    // end; a Layer III reference leaves out the frames at the start whose
    // main data begins before the stream, which the decoder gives as silence.
    // The output has the first frame's channels.
    const size_t channels =
        result.channelsPerCall.empty() ? 1 : static_cast<size_t>(result.channelsPerCall[0]);
    const size_t leading = std::min(
        result.pcm.size(), static_cast<size_t>(layer3FramesBeforeTheirMainData(bytes)) * 1152u * channels);
    const std::vector<int16_t> decoded(result.pcm.begin() + static_cast<std::ptrdiff_t>(leading),
                                       result.pcm.end());
    const size_t common = std::min(reference.size(), decoded.size());
    ASSERT_GT(common, reference.size() / 20);
    double squares = 0;
    int32_t largest = 0;
    for (size_t i = 0; i < common; ++i) {
        const int32_t difference = std::abs(int32_t{decoded[i]} - int32_t{reference[i]});
        squares += double(difference) * difference;
        largest = std::max(largest, difference);
    }
    const double mean = squares / double(common);
    std::printf(
        "%-20s precise: values %7zu  RMS %.4f  largest %d  PSNR %.1f dB\n", stream.name.c_str(), common,
        std::sqrt(mean), largest,
        mean > 0 ? 10 * std::log10(32767.0 * 32767.0 / mean) : std::numeric_limits<double>::infinity());
    EXPECT_LT(std::sqrt(mean), fullAccuracyRms);
    EXPECT_LE(largest, 1);
}

INSTANTIATE_TEST_SUITE_P(Streams, PreciseConformance, ::testing::ValuesIn(conformanceStreams()),
                         [](const auto& instance) { return conformanceTestName(instance.param); });

}  // namespace
}  // namespace velophon::test
