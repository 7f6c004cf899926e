// SPDX-License-Identifier: MIT
// The extended streams (MPEG-2 Layer III at 16, 22.05 and 24 kHz, and an
// MPEG-1 free-format stream) against the reference decoder's output:
// every frame decoded, at limited accuracy at least, at full and half rate.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/decode_harness.h"
#include "support/pcm_accuracy.h"
#include "support/test_files.h"
#include "velophon.h"

namespace velophon {
namespace {

struct ExtendedStream {
    const char* name;
    int64_t extraValues;  // decoded minus reference values
};

// What the fixed-point synthesis achieves on these streams (measured: RMS
// 1.95 to 3.72, the noise stream the largest; largest difference 12 to 17).
constexpr int32_t measuredLargestBound = 24;

const ExtendedStream extendedStreams[] = {
    {"M2L3_bitrate_16_all", 0},
    {"M2L3_bitrate_22_all", 0},
    {"M2L3_bitrate_24_all", 0},
    {"M2L3_compl24", 0},
    {"M2L3_noise", 0},
    // The reference has no output for the last frame of the file.
    {"l3-he_free", 2304},
};

class ExtendedConformance : public ::testing::TestWithParam<ExtendedStream> {
protected:
    void SetUp() override
    {
        const std::string base = test::conformanceDir() + "/extended/" + GetParam().name;
        if (!test::fileExists(base + ".bit") || !test::fileExists(base + ".pcm")) {
            GTEST_SKIP() << "extended stream " << GetParam().name << " not found under "
                         << test::conformanceDir();
        }
        bytes = test::readFile(base + ".bit");
        reference = test::readPcm16(base + ".pcm");
    }

    std::vector<uint8_t> bytes;
    std::vector<int16_t> reference;
};

TEST_P(ExtendedConformance, DecodesEveryFrameAtLimitedAccuracy)
{
    const test::DecodeResult result = test::decodeStream(bytes);
    EXPECT_EQ(static_cast<int64_t>(result.pcm.size()),
              static_cast<int64_t>(reference.size()) + GetParam().extraValues);
    EXPECT_EQ(Control(VELOPHON_CMD_SKIPPED_FRAMES, 0), 0);
    const test::PcmAccuracy accuracy = test::comparePcm(reference, result.pcm);
    std::printf("%s: RMS %.4f, largest %d, PSNR %.2f dB\n", GetParam().name, accuracy.rms, accuracy.largest,
                accuracy.psnr);
    EXPECT_LT(accuracy.rms, test::limitedAccuracyRms);
    EXPECT_LE(accuracy.largest, measuredLargestBound);
}

// Half rate keeps every frame: half the values.
TEST_P(ExtendedConformance, HalfRateGivesHalfTheValues)
{
    test::DecodeOptions options;
    options.halfRate = true;
    const test::DecodeResult half = test::decodeStream(bytes, options);
    EXPECT_EQ(static_cast<int64_t>(half.pcm.size()) * 2,
              static_cast<int64_t>(reference.size()) + GetParam().extraValues);
}

INSTANTIATE_TEST_SUITE_P(Streams, ExtendedConformance, ::testing::ValuesIn(extendedStreams),
                         [](const ::testing::TestParamInfo<ExtendedStream>& instance) {
                             std::string name = instance.param.name;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace velophon
