// SPDX-License-Identifier: MIT
// Whole Layer I and II streams of the conformance set, decoded through the
// frame drivers and compared with the reference decoder's output; and the
// robustness streams of every layer, which must decode without a fault.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "support/conformance_streams.h"
#include "support/decode_harness.h"
#include "support/test_files.h"

namespace velophon::test {
namespace {

struct Comparison {
    size_t common = 0;
    double rms = 0;
    int largest = 0;
    double psnr = 0;
};

Comparison compare(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded)
{
    Comparison c;
    c.common = std::min(reference.size(), decoded.size());
    double squares = 0;
    for (size_t i = 0; i < c.common; ++i) {
        int diff = std::abs(int{reference[i]} - int{decoded[i]});
        c.largest = std::max(c.largest, diff);
        squares += double(diff) * diff;
    }
    double mean = c.common ? squares / static_cast<double>(c.common) : 0;
    c.rms = std::sqrt(mean);
    c.psnr = mean > 0 ? 10 * std::log10(32767.0 * 32767.0 / mean) : std::numeric_limits<double>::infinity();
    return c;
}

// The number of frames in an MPEG-1 Layer I or II stream, stepping from header
// to header by the frame length (free format and damaged headers end the walk).
long countFrames(const std::vector<uint8_t>& bytes)
{
    static const int layer1Kbps[15] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
    static const int layer2Kbps[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    static const int rates[3] = {44100, 48000, 32000};
    long frames = 0;
    size_t at = 0;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF && (bytes[at + 1] & 0xF0) == 0xF0) {
        const int layer = 4 - ((bytes[at + 1] >> 1) & 3);
        const int bitrateIndex = bytes[at + 2] >> 4;
        const int rateIndex = (bytes[at + 2] >> 2) & 3;
        const int padding = (bytes[at + 2] >> 1) & 1;
        if (bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3 || layer < 1 || layer > 2) break;
        const long length = layer == 1
                                ? (12L * layer1Kbps[bitrateIndex] * 1000 / rates[rateIndex] + padding) * 4
                                : 144L * layer2Kbps[bitrateIndex] * 1000 / rates[rateIndex] + padding;
        at += static_cast<size_t>(length);
        ++frames;
    }
    return frames;
}

// ISO/IEC 11172-4 limited accuracy: RMS below 2^-11 / sqrt(12) of full scale.
const double limitedAccuracyRms = 32768.0 / 2048.0 / std::sqrt(12.0);

class Layer12Conformance : public ::testing::TestWithParam<ConformanceStream> {};

TEST_P(Layer12Conformance, MatchesTheReferenceWithinLimitedAccuracy)
{
    const ConformanceStream& e = GetParam();
    const std::string absence = conformanceStreamAbsence(e);
    if (!absence.empty()) GTEST_SKIP() << absence;
    const std::string base = conformanceBase(e);
    const std::vector<uint8_t> bytes = readFile(base + ".bit");
    DecodeResult result = decodeStream(bytes);
    std::vector<int16_t> reference = readPcm16(base + ".pcm");

    // Every frame of the file is decoded whole, the last one too (several of
    // these files end with a full 2048-byte chunk); the call that meets the
    // end places nothing.
    const long perFrame = (e.layer == 1 ? 384 : 1152) * e.channels;
    const long streamFrames = countFrames(bytes);
    ASSERT_GT(streamFrames, 0);
    EXPECT_EQ(result.frames, streamFrames);
    EXPECT_EQ(static_cast<long>(result.pcm.size()), streamFrames * perFrame);
    ASSERT_FALSE(result.valuesPerCall.empty());
    EXPECT_EQ(result.valuesPerCall.back(), 0);

    const long compared = result.frames;
    std::vector<int16_t> own(result.pcm.begin(), result.pcm.begin() + compared * perFrame);
    Comparison c = compare(reference, own);
    std::printf("%-8s frames %3ld of %3ld  common %7zu  RMS %.3f  largest %2d  PSNR %.1f dB\n",
                e.name.c_str(), compared, streamFrames, c.common, c.rms, c.largest, c.psnr);
    EXPECT_EQ(c.common, std::min(reference.size(), own.size()));
    EXPECT_GT(c.common, reference.size() / 2);
    EXPECT_LT(c.rms, limitedAccuracyRms);
}

INSTANTIATE_TEST_SUITE_P(Streams, Layer12Conformance,
                         ::testing::ValuesIn(conformanceStreams("reference", 1, 2)),
                         [](const auto& instance) { return conformanceTestName(instance.param); });

std::vector<std::string> robustnessStreams()
{
    std::vector<std::string> names;
    const std::string dir = conformanceDir() + "/robustness";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bit") == 0) names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RobustnessStreams, DecodeToTheirEndInEveryMode)
{
    std::vector<std::string> names = robustnessStreams();
    if (names.empty()) GTEST_SKIP() << conformanceDir() << "/robustness holds no streams";
    struct Mode {
        bool halfRate;
        int32_t selection;
        int32_t chunkLimit;
    };
    const Mode modes[] = {{false, 2, 0}, {true, 3, 0}, {false, 1, 1000}};
    for (const std::string& name : names) {
        std::vector<uint8_t> bytes = readFile(conformanceDir() + "/robustness/" + name);
        for (const Mode& m : modes) {
            DecodeOptions options;
            options.halfRate = m.halfRate;
            options.channelSelection = m.selection;
            options.chunkLimit = m.chunkLimit;
            DecodeResult result = decodeStream(bytes, options);
            // The input is finite: the drivers must reach its end (and report
            // it by 0) well before one call per byte.
            EXPECT_LT(result.frames, static_cast<int64_t>(bytes.size())) << name;
            EXPECT_FALSE(result.valuesPerCall.empty()) << name;
        }
    }
}

}  // namespace
}  // namespace velophon::test
