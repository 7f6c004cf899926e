// SPDX-License-Identifier: MIT
// Streams as common encoders write them at the lower sampling rates (MPEG-2
// and MPEG-2.5) and in free format (tests/data/make-fixtures.sh made them):
// every frame decoded, and the audio is the encoded signal, not noise.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/decode_harness.h"
#include "support/test_files.h"
#include "velophon.h"

namespace velophon {
namespace {

struct EncoderStream {
    const char* file;
    int32_t channels;
    int32_t rateHz;
    size_t values;  // what a peer decoder gives: the frames in the file times their samples
};

const EncoderStream encoderStreams[] = {
    {"l3-22050-stereo-cbr.mp3", 2, 22050, 69120}, {"l3-22050-mono-vbr.mp3", 1, 22050, 34560},
    {"l3-24000-stereo-vbr.mp3", 2, 24000, 74880}, {"l3-24000-mono-cbr.mp3", 1, 24000, 37440},
    {"l3-16000-stereo-cbr.mp3", 2, 16000, 50688}, {"l3-16000-mono-vbr.mp3", 1, 16000, 25344},
    {"l2-22050-stereo-cbr.mp2", 2, 22050, 66816}, {"l2-22050-mono-vbr.mp2", 1, 22050, 33408},
    {"l2-24000-stereo-vbr.mp2", 2, 24000, 73728}, {"l2-24000-mono-cbr.mp2", 1, 24000, 36864},
    {"l2-16000-stereo-cbr.mp2", 2, 16000, 48384}, {"l2-16000-mono-vbr.mp2", 1, 16000, 24192},
};

// The share of the channel's energy at the frequency (Goertzel over the whole channel).
double shareAt(const std::vector<int16_t>& pcm, int32_t channels, int32_t channel, double hz, int32_t rateHz)
{
    const double w = 2 * M_PI * hz / rateHz;
    double s1 = 0, s2 = 0, energy = 0;
    size_t n = 0;
    for (size_t i = static_cast<size_t>(channel); i < pcm.size(); i += static_cast<size_t>(channels), ++n) {
        const double x = pcm[i];
        energy += x * x;
        const double s = x + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    // A pure tone's Goertzel power is its energy times n / 2.
    return energy > 0 ? power / (energy * static_cast<double>(n) / 2) : 0;
}

class EncoderStreams : public ::testing::TestWithParam<EncoderStream> {};

// The source: a rising sweep on the left, a 440 Hz tone on the right (mixed
// in one channel for the mono streams). The tone holds most of the right
// channel's energy and a good part of the mixed one's: noise would hold none.
TEST_P(EncoderStreams, DecodeEveryFrameToTheEncodedSignal)
{
    const EncoderStream& stream = GetParam();
    const std::vector<uint8_t> bytes =
        test::readFile(std::string(VELOPHON_SOURCE_DIR) + "/tests/data/" + stream.file);
    ASSERT_FALSE(bytes.empty());
    const test::DecodeResult result = test::decodeStream(bytes);
    EXPECT_EQ(result.pcm.size(), stream.values);
    EXPECT_EQ(Control(VELOPHON_CMD_SKIPPED_FRAMES, 0), 0);
    ASSERT_FALSE(result.channelsPerCall.empty());
    for (int32_t channels : result.channelsPerCall) ASSERT_EQ(channels, stream.channels);
    const int32_t toneChannel = stream.channels - 1;
    EXPECT_GT(shareAt(result.pcm, stream.channels, toneChannel, 440, stream.rateHz),
              stream.channels == 2 ? 0.8 : 0.3);
}

INSTANTIATE_TEST_SUITE_P(Files, EncoderStreams, ::testing::ValuesIn(encoderStreams),
                         [](const ::testing::TestParamInfo<EncoderStream>& instance) {
                             std::string name = instance.param.file;
                             name = name.substr(0, name.find('.'));
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace velophon
