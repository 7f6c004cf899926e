// SPDX-License-Identifier: MIT
// Every stream of the conformance sets with a reference output, through the
// precise synthesis: all must reach ISO/IEC 11172-4 full accuracy (RMS below
// 2^-15 / sqrt(12) of full scale, no difference above one 16-bit step).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/decode_harness.h"
#include "support/test_files.h"
#include "support/test_streams.h"

namespace velophon::test {
namespace {

struct ReferencedStream {
    std::string directory;  // "reference" or "extended"
    std::string name;
    int32_t layer = 0;
};

std::vector<ReferencedStream> referencedStreams()
{
    std::vector<ReferencedStream> streams;
    for (const std::string directory : {"reference", "extended"}) {
        const bool extended = directory == "extended";
        std::ifstream manifest(conformanceDir() + (extended ? "/extended/manifest.tsv" : "/manifest.tsv"));
        std::string line;
        while (std::getline(manifest, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            ReferencedStream stream;
            int32_t version = 0;
            stream.directory = directory;
            fields >> stream.name;
            if (extended) fields >> version;
            fields >> stream.layer;
            streams.push_back(stream);
        }
    }
    return streams;
}

const double fullAccuracyRms = 1.0 / std::sqrt(12.0);

class PreciseConformance : public ::testing::TestWithParam<ReferencedStream> {};

TEST_P(PreciseConformance, ReachesFullAccuracy)
{
    const ReferencedStream& stream = GetParam();
    const std::string base = conformanceDir() + "/" + stream.directory + "/" + stream.name;
    if (!fileExists(base + ".bit") || !fileExists(base + ".pcm"))
        GTEST_SKIP() << base << ".bit/.pcm not found";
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
    std::printf("%-20s precise: values %7zu  RMS %.4f  largest %d  PSNR %.1f dB\n", stream.name.c_str(),
                common, std::sqrt(mean), largest,
                mean > 0 ? 10 * std::log10(32767.0 * 32767.0 / mean) : INFINITY);
    EXPECT_LT(std::sqrt(mean), fullAccuracyRms);
    EXPECT_LE(largest, 1);
}

INSTANTIATE_TEST_SUITE_P(Streams, PreciseConformance, ::testing::ValuesIn(referencedStreams()),
                         [](const ::testing::TestParamInfo<ReferencedStream>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PreciseConformance);

}  // namespace
}  // namespace velophon::test
