// SPDX-License-Identifier: MIT
// Streams made by a common encoder from N samples (tests/data/gapless, see
// its make-fixtures.sh) decode to exactly those N samples with gapless on,
// in step with the source; their Info frame is never decoded as audio.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "decode/info_tag.h"
#include "support/decode_harness.h"
#include "support/test_files.h"

namespace velophon {
namespace {

struct Fixture {
    const char* name;
    int32_t rate;
    int32_t channels;
    int64_t samples;  // N, what was encoded
};

const Fixture fixtures[] = {
    {"44100-2-cbr-44100.mp3", 44100, 2, 44100}, {"44100-2-vbr-44100.mp3", 44100, 2, 44100},
    {"44100-1-cbr-1.mp3", 44100, 1, 1},         {"44100-2-cbr-575.mp3", 44100, 2, 575},
    {"44100-2-cbr-576.mp3", 44100, 2, 576},     {"44100-1-vbr-1152.mp3", 44100, 1, 1152},
    {"32000-1-cbr-10001.mp3", 32000, 1, 10001}, {"48000-2-vbr-9999.mp3", 48000, 2, 9999},
    {"48000-2-cbr-1152.mp3", 48000, 2, 1152},
};

std::vector<uint8_t> stream(const Fixture& f)
{
    return test::readFile(std::string(VELOPHON_SOURCE_DIR) + "/tests/data/gapless/" + f.name);
}

// The encoder tag as the first frame holds it (the fixtures are stereo
// MPEG-1 with 32 bytes of side information, mono with 17).
InfoTag tagOf(const Fixture& f, const std::vector<uint8_t>& bytes)
{
    return readInfoTag(bytes.data(), std::min<size_t>(bytes.size(), 256), f.channels == 2 ? 36 : 21);
}

// The source signal of source.py, channel by channel.
double sourceSample(int64_t i, int32_t rate, int channel)
{
    const double t = static_cast<double>(i) / rate;
    if (channel == 0) return std::trunc(6000 * std::sin(2 * M_PI * (200 * t + 900 * t * t)));
    return std::trunc(5000 * std::sin(2 * M_PI * (300 * t + 600 * t * t) + 1));
}

// Squared difference between the decoded samples shifted by `shift` and the source.
double errorAtShift(const std::vector<int16_t>& pcm, const Fixture& f, int64_t shift)
{
    double sum = 0;
    const int64_t samples = static_cast<int64_t>(pcm.size()) / f.channels;
    for (int64_t k = 0; k < samples; ++k) {
        const int64_t source = k + shift;
        for (int c = 0; c < f.channels; ++c) {
            const double expected = source >= 0 && source < f.samples ? sourceSample(source, f.rate, c) : 0.0;
            const double d = pcm[static_cast<size_t>(k * f.channels + c)] - expected;
            sum += d * d;
        }
    }
    return sum;
}

class GaplessDecode : public ::testing::TestWithParam<Fixture> {};

TEST_P(GaplessDecode, GivesExactlyTheEncodedSamplesCutFromTheUntrimmedDecode)
{
    const Fixture& f = GetParam();
    const std::vector<uint8_t> bytes = stream(f);
    const InfoTag tag = tagOf(f, bytes);
    ASSERT_TRUE(tag.encoderTag);

    test::DecodeOptions options;
    const std::vector<int16_t> untrimmed = test::decodeStream(bytes, options).pcm;
    options.gapless = true;
    const std::vector<int16_t> trimmed = test::decodeStream(bytes, options).pcm;

    // Without gapless every audio frame is there, and the Info frame is not.
    EXPECT_EQ(untrimmed.size(), size_t{tag.frames} * 1152 * f.channels);
    ASSERT_EQ(trimmed.size(), static_cast<size_t>(f.samples * f.channels));
    const size_t from = static_cast<size_t>(tag.encoderDelay + 529) * f.channels;
    ASSERT_LE(from + trimmed.size(), untrimmed.size());
    EXPECT_TRUE(std::equal(trimmed.begin(), trimmed.end(), untrimmed.begin() + static_cast<long>(from)));
}

TEST_P(GaplessDecode, TrimmedSamplesAreInStepWithTheSource)
{
    const Fixture& f = GetParam();
    // A few samples tell nothing about the alignment.
    if (f.samples < 9999) GTEST_SKIP() << "too short to measure";
    test::DecodeOptions options;
    options.gapless = true;
    const std::vector<int16_t> trimmed = test::decodeStream(stream(f), options).pcm;
    const double aligned = errorAtShift(trimmed, f, 0);
    for (int64_t shift : {-8, -3, -2, -1, 1, 2, 3, 8}) {
        EXPECT_LT(aligned, errorAtShift(trimmed, f, shift)) << "shift " << shift;
    }
    // And close to the source: the error stays far below the signal.
    double signal = 0;
    for (int64_t i = 0; i < f.samples; ++i) signal += sourceSample(i, f.rate, 0) * sourceSample(i, f.rate, 0);
    EXPECT_LT(aligned, signal * f.channels / 10);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GaplessDecode, ::testing::ValuesIn(fixtures),
                         [](const ::testing::TestParamInfo<Fixture>& instance) {
                             std::string name = instance.param.name;
                             name = name.substr(0, name.size() - 4);
                             for (char& c : name) c = c == '-' ? '_' : c;
                             return name;
                         });

TEST(GaplessDecodeHalfRate, KeepsTheOddSamplesOfTheTrimmedStream)
{
    const Fixture& f = fixtures[0];
    const std::vector<uint8_t> bytes = stream(f);
    test::DecodeOptions options;
    options.halfRate = true;
    const std::vector<int16_t> untrimmed = test::decodeStream(bytes, options).pcm;
    options.gapless = true;
    const std::vector<int16_t> trimmed = test::decodeStream(bytes, options).pcm;
    // Half-rate sample k is stream sample 2k + 1: the kept ones are 1105
    // (576 + 529) to 45204 (40 frames less 1404 - 529), k from 552 on.
    ASSERT_EQ(trimmed.size(), size_t{22050} * 2);
    EXPECT_TRUE(std::equal(trimmed.begin(), trimmed.end(), untrimmed.begin() + 552 * 2));
}

TEST(GaplessDecodeTags, ABadEncoderTagOrNoneLeavesTheOutputUntrimmed)
{
    const Fixture& f = fixtures[0];
    const std::vector<uint8_t> original = stream(f);
    test::DecodeOptions off;
    test::DecodeOptions on;
    on.gapless = true;

    // The tag's delay changed: its CRC fails, so it is ignored; the Info
    // frame is still not audio.
    std::vector<uint8_t> badCrc = original;
    badCrc[177] ^= 0x01;
    EXPECT_EQ(test::decodeStream(badCrc, on).pcm, test::decodeStream(original, off).pcm);

    // Without the Info frame (417 bytes) the stream is plain audio: gapless
    // changes nothing.
    const std::vector<uint8_t> audioOnly(original.begin() + 417, original.end());
    const std::vector<int16_t> plain = test::decodeStream(audioOnly, off).pcm;
    EXPECT_EQ(plain.size(), size_t{40} * 2304);
    EXPECT_EQ(test::decodeStream(audioOnly, on).pcm, plain);
    EXPECT_EQ(plain, test::decodeStream(original, off).pcm);
}

TEST(GaplessDecodeTags, AnInfoFrameAcrossTheEndOfAnInputChunkIsReadAsWell)
{
    // Bytes before the stream put the Info frame's start, its side
    // information or its tag across the end of the first 2048-byte chunk.
    const Fixture& f = fixtures[0];
    test::DecodeOptions options;
    options.gapless = true;
    const std::vector<int16_t> whole = test::decodeStream(stream(f), options).pcm;
    for (size_t lead : {1900u, 2030u, 2046u}) {
        std::vector<uint8_t> bytes(lead, 0);
        const std::vector<uint8_t> original = stream(f);
        bytes.insert(bytes.end(), original.begin(), original.end());
        EXPECT_EQ(test::decodeStream(bytes, options).pcm, whole) << lead << " bytes before";
    }
}

// Files joined end to end (as by cat) decode as one stream without a break:
// each Info frame is dropped and its tag holds for the frames after it, so
// the joined decode is the files' own trimmed decodes one after the other.
TEST(GaplessDecodeJoined, JoinedFilesGiveTheirTrimmedDecodesOneAfterTheOther)
{
    struct Pair {
        const Fixture& first;
        const Fixture& second;
    };
    const Pair pairs[] = {{fixtures[0], fixtures[1]},
                          {fixtures[1], fixtures[0]},
                          {fixtures[6], fixtures[6]},
                          {fixtures[2], fixtures[5]},
                          {fixtures[8], fixtures[7]}};
    test::DecodeOptions options;
    options.gapless = true;
    for (const Pair& p : pairs) {
        SCOPED_TRACE(std::string(p.first.name) + " + " + p.second.name);
        std::vector<uint8_t> joined = stream(p.first);
        const std::vector<uint8_t> second = stream(p.second);
        joined.insert(joined.end(), second.begin(), second.end());
        std::vector<int16_t> expected = test::decodeStream(stream(p.first), options).pcm;
        const std::vector<int16_t> after = test::decodeStream(second, options).pcm;
        expected.insert(expected.end(), after.begin(), after.end());
        const std::vector<int16_t> decoded = test::decodeStream(joined, options).pcm;
        ASSERT_EQ(decoded.size(), expected.size());
        EXPECT_TRUE(decoded == expected);
    }
}

TEST(GaplessDecodeJoined, WithoutGaplessTheSecondInfoFrameIsNotAudioEither)
{
    std::vector<uint8_t> joined = stream(fixtures[0]);
    const std::vector<uint8_t> second = stream(fixtures[0]);
    joined.insert(joined.end(), second.begin(), second.end());
    // Both files' 40 audio frames, and nothing of their Info frames.
    EXPECT_EQ(test::decodeStream(joined).pcm.size(), size_t{80} * 2304);
}

}  // namespace
}  // namespace velophon
