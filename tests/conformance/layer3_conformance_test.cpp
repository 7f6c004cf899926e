// SPDX-License-Identifier: MIT
// Whole Layer III streams through the frame drivers, against the reference
// decoder's output; the channel selections and the half-rate driver against
// the full-rate stereo decode; the damaged streams for survival.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "boundary/library_state.h"
#include "support/conformance_streams.h"
#include "support/decode_harness.h"
#include "support/library_reset.h"
#include "support/test_files.h"
#include "support/test_streams.h"

namespace velophon {
namespace {

// What each stream is expected to give beside its reference.
struct StreamExpectation {
    const char* name;
    // Decoded values minus reference values, after the silent frames at the
    // start whose main data begins before the file (l3-sin1k0db's first two),
    // for which the reference has no output. Nor has it for the last frame
    // of the file, except in l3-he_mode.
    int64_t extraValues;
    // Values (from, to) left out of the accuracy figures (none: l3-si_huff's
    // frames 4..6, whose subband samples reach 7.8, go through the wide
    // synthesis and are compared like all others).
    size_t excludedFrom, excludedTo;
    // The frames a peer decoder gives for the file (each as many values).
    int64_t peerFrames;
};

const StreamExpectation expectations[] = {
    {"l3-compl", 1152, 0, 0, 217},    {"l3-he_32khz", 1152, 0, 0, 150}, {"l3-he_44khz", 1152, 0, 0, 410},
    {"l3-he_48khz", 1152, 0, 0, 150}, {"l3-he_mode", 0, 0, 0, 128},     {"l3-hecommon", 2304, 0, 0, 30},
    {"l3-si", 1152, 0, 0, 118},       {"l3-si_block", 1152, 0, 0, 64},  {"l3-si_huff", 1152, 0, 0, 75},
    {"l3-sin1k0db", 2304, 0, 0, 318},
};

const StreamExpectation* expectationFor(const std::string& name)
{
    for (const StreamExpectation& expectation : expectations) {
        if (name == expectation.name) return &expectation;
    }
    return nullptr;
}

struct Accuracy {
    double rms = 0;
    int32_t largest = 0;
    double psnr = 0;
};

// Over the values both have, without the values [excludedFrom, excludedTo).
Accuracy compare(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded,
                 size_t excludedFrom = 0, size_t excludedTo = 0)
{
    const size_t common = std::min(reference.size(), decoded.size());
    double squares = 0;
    size_t counted = 0;
    Accuracy accuracy;
    for (size_t i = 0; i < common; ++i) {
        if (i >= excludedFrom && i < excludedTo) continue;
        const int32_t difference = static_cast<int32_t>(decoded[i]) - reference[i];
        squares += static_cast<double>(difference) * difference;
        accuracy.largest = std::max(accuracy.largest, std::abs(difference));
        ++counted;
    }
    const double mean = counted ? squares / static_cast<double>(counted) : 0;
    accuracy.rms = std::sqrt(mean);
    accuracy.psnr =
        mean > 0 ? 10 * std::log10(32767.0 * 32767.0 / mean) : std::numeric_limits<double>::infinity();
    return accuracy;
}

// ISO/IEC 11172-4 limited accuracy: RMS below 2^-11 / sqrt(12) of full scale.
const double limitedAccuracyRms = 32768.0 / 2048.0 / std::sqrt(12.0);
// What the fixed-point synthesis achieves on these streams (measured: RMS
// 1.90 to 2.73, largest difference 6 to 21, and 28 in l3-si_huff's frames
// of escape values, where both outputs clip).
const double measuredRmsBound = 3.0;
const int32_t measuredLargestBound = 32;

class Layer3Conformance : public ::testing::TestWithParam<test::ConformanceStream> {
protected:
    void SetUp() override
    {
        const std::string absence = test::conformanceStreamAbsence(GetParam());
        if (!absence.empty()) GTEST_SKIP() << absence;
        const std::string base = test::conformanceBase(GetParam());
        bytes = test::readFile(base + ".bit");
        reference = test::readPcm16(base + ".pcm");
    }
    std::vector<uint8_t> bytes;
    std::vector<int16_t> reference;
};

TEST_P(Layer3Conformance, MatchesTheReferenceWithinLimitedAccuracy)
{
    const test::ConformanceStream& stream = GetParam();
    const StreamExpectation* expectation = expectationFor(stream.name);
    ASSERT_NE(expectation, nullptr) << "no expectation for " << stream.name;
    ASSERT_EQ(reference.size(), stream.referenceValues);

    // The output keeps the one channel of l3-he_mode's first frame: its
    // two-channel frames are mixed, 128 frames of 1152 values in all.
    if (stream.name == "l3-he_mode") {
        reference = test::oneChannelHeModeReference(reference, [](int16_t left, int16_t right) {
            return static_cast<int16_t>((left >> 1) + (right >> 1));
        });
        ASSERT_EQ(reference.size(), 128u * 1152);
    }
    const test::DecodeResult result = test::decodeStream(bytes);
    // The frames without stored main data are silence, and the reference
    // begins after them.
    const size_t leading =
        std::min(result.pcm.size(), static_cast<size_t>(test::layer3FramesBeforeTheirMainData(bytes)) *
                                        1152u * static_cast<size_t>(stream.channels));
    for (size_t i = 0; i < leading; ++i) ASSERT_EQ(result.pcm[i], 0) << "value " << i;
    const std::vector<int16_t> decoded(result.pcm.begin() + static_cast<std::ptrdiff_t>(leading),
                                       result.pcm.end());
    const Accuracy whole = compare(reference, decoded);
    const Accuracy accuracy = compare(reference, decoded, expectation->excludedFrom, expectation->excludedTo);
    std::printf(
        "%-12s frames %4lld values %6zu (%zu silent first, reference %6zu)  RMS %.4f  largest %5d  "
        "PSNR %.2f dB",
        stream.name.c_str(), static_cast<long long>(result.frames), result.pcm.size(), leading,
        reference.size(), whole.rms, whole.largest, whole.psnr);
    if (expectation->excludedTo > 0) {
        std::printf("; without values %zu..%zu: RMS %.4f  largest %d  PSNR %.2f dB",
                    expectation->excludedFrom, expectation->excludedTo - 1, accuracy.rms, accuracy.largest,
                    accuracy.psnr);
    }
    std::printf("\n");

    EXPECT_EQ(static_cast<int64_t>(decoded.size()) - static_cast<int64_t>(reference.size()),
              expectation->extraValues);
    EXPECT_LT(accuracy.rms, measuredRmsBound);
    EXPECT_LT(accuracy.rms, limitedAccuracyRms);
    EXPECT_LE(accuracy.largest, measuredLargestBound);
}

// What the frames of a Layer III file give: every frame is handled, and each
// gives 1152 values per channel, also one whose main data begins before the
// start of the file (it has nothing to decode from and gives silence). The
// last frame may run past the end of the file: it is decoded from what is
// there.
struct FileFrames {
    int64_t frames = 0;
    int64_t withoutStoredMainData = 0;
    size_t values = 0;
};

FileFrames layer3FileFrames(const std::vector<uint8_t>& bytes)
{
    size_t first = 0;
    while (first < bytes.size() && bytes[first] != 0xFF) ++first;
    FileFrames file;
    size_t stored = 0;  // main-data bytes of the frames before
    for (const test::WalkedFrame& frame : test::walkFrames(bytes, first)) {
        const bool crc = (bytes[frame.offset + 1] & 1) == 0;
        const size_t sideInfo = frame.offset + 4 + (crc ? 2 : 0);
        const size_t mainDataBegin = static_cast<size_t>(bytes[sideInfo]) << 1 | bytes[sideInfo + 1] >> 7;
        ++file.frames;
        if (mainDataBegin > stored) ++file.withoutStoredMainData;
        file.values += 1152u * static_cast<size_t>(frame.channels);
        stored += frame.length - (sideInfo - frame.offset) - (frame.channels == 1 ? 17 : 32);
    }
    return file;
}

// Every frame in the file is decoded: the value count is the frames' count
// times their values (l3-sin1k0db: 318 frames, the first two of which begin
// their main data before the file; l3-hecommon: 30 frames with a CRC from
// the sixth on), the count peer decoders give.
// l3-he_mode's count follows the output's channel count and is checked with
// its selections.
TEST_P(Layer3Conformance, EveryFrameOfTheFileIsDecoded)
{
    const test::ConformanceStream& stream = GetParam();
    if (stream.name == "l3-he_mode") GTEST_SKIP() << "its values follow the output's channel count";
    const StreamExpectation* expectation = expectationFor(stream.name);
    ASSERT_NE(expectation, nullptr) << "no expectation for " << stream.name;
    const FileFrames file = layer3FileFrames(bytes);
    ASSERT_GT(file.frames, 0);
    const test::DecodeResult result = test::decodeStream(bytes);
    std::printf("%-12s frames %4lld of %4lld in the file (%lld without stored main data), values %zu\n",
                stream.name.c_str(), static_cast<long long>(result.frames),
                static_cast<long long>(file.frames), static_cast<long long>(file.withoutStoredMainData),
                result.pcm.size());
    EXPECT_EQ(file.frames, expectation->peerFrames);
    EXPECT_EQ(result.frames, file.frames);
    EXPECT_EQ(result.pcm.size(), file.values);
    EXPECT_EQ(result.valuesPerCall.back(), 0);
}

// The look-up Huffman decoder against the tree walk on real streams: the
// PCM must be the same to the last value.
TEST_P(Layer3Conformance, TreeWalkAndLookUpDecodeAlike)
{
    const test::DecodeResult lookup = test::decodeStream(bytes);
    test::DecodeOptions options;
    options.restoreLoad = false;
    restoreLoadState();
    state.decode.layer3.codewordDecoder = decodeCodeword;
    const test::DecodeResult treeWalk = test::decodeStream(bytes, options);
    EXPECT_EQ(state.decode.layer3.codewordDecoder, &decodeCodeword);
    ASSERT_EQ(lookup.pcm.size(), treeWalk.pcm.size());
    EXPECT_TRUE(lookup.pcm == treeWalk.pcm);
}

INSTANTIATE_TEST_SUITE_P(ReferenceSet, Layer3Conformance,
                         ::testing::ValuesIn(test::conformanceStreams("reference", 3, 3)),
                         [](const auto& instance) { return test::conformanceTestName(instance.param); });

// A stream that switches between one and two channels, decoded under every
// selection and at half rate, against its decode into an output opened with
// two channels (one-channel frames there go to both).
class Layer3Selections : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = test::conformanceDir() + "/reference/l3-he_mode.bit";
        if (!test::fileExists(path)) GTEST_SKIP() << "conformance stream l3-he_mode not found at " << path;
        bytes = test::readFile(path);
        stereo = decode(2, false, 2);
    }
    test::DecodeResult decode(int32_t selection, bool halfRate = false, int32_t outputChannels = 0)
    {
        test::DecodeOptions options;
        options.channelSelection = selection;
        options.halfRate = halfRate;
        options.outputChannels = outputChannels;
        return test::decodeStream(bytes, options);
    }
    std::vector<uint8_t> bytes;
    test::DecodeResult stereo;
};

// Into two output channels every frame gives 2304 interleaved values, a
// one-channel frame its channel twice. Left only is channel 0, right only
// channel 1 (synthesised on history 1, as in the stereo decode), mixed is the
// halves of both added; one-channel frames are channel 0 under every
// selection. Right only leaves channel 0 untransformed during two-channel
// frames, so the first one-channel frame after them resumes channel 0's
// overlap and synthesis history from before and differs from the stereo
// decode; the frames after it agree again.
TEST_F(Layer3Selections, SingleOutputsAreTheChannelsOfTheStereoDecode)
{
    const test::DecodeResult outputs[3] = {decode(0), decode(1), decode(3)};
    for (const test::DecodeResult& output : outputs) {
        ASSERT_EQ(output.valuesPerCall.size(), stereo.valuesPerCall.size());
    }

    size_t stereoAt = 0, singleAt = 0;
    int twoChannelFrames = 0, resumedFrames = 0;
    bool afterTwoChannels = false;
    for (size_t call = 0; call < stereo.valuesPerCall.size(); ++call) {
        const int32_t values = stereo.valuesPerCall[call];
        ASSERT_TRUE(values == 0 || values == 2304) << "call " << call;
        for (const test::DecodeResult& output : outputs) ASSERT_EQ(output.valuesPerCall[call], values / 2);
        const bool twoChannels = stereo.channelsPerCall[call] == 2;
        const bool resumed = values != 0 && !twoChannels && afterTwoChannels;
        twoChannelFrames += values != 0 && twoChannels;
        int rightDifferences = 0;
        for (int32_t k = 0; k < values / 2; ++k) {
            const int16_t left = stereo.pcm[stereoAt + 2 * k];
            const int16_t right = stereo.pcm[stereoAt + 2 * k + 1];
            if (!twoChannels) {
                ASSERT_EQ(right, left) << "call " << call << " sample " << k;
            }
            const int16_t mixed = twoChannels ? static_cast<int16_t>((left >> 1) + (right >> 1)) : left;
            ASSERT_EQ(outputs[0].pcm[singleAt + k], left) << "call " << call << " sample " << k;
            ASSERT_EQ(outputs[2].pcm[singleAt + k], mixed) << "call " << call << " sample " << k;
            if (resumed) {
                rightDifferences += outputs[1].pcm[singleAt + k] != right;
            } else {
                ASSERT_EQ(outputs[1].pcm[singleAt + k], right) << "call " << call << " sample " << k;
            }
        }
        if (resumed) {
            EXPECT_GT(rightDifferences, 0) << "call " << call;
            ++resumedFrames;
        }
        if (values != 0) afterTwoChannels = twoChannels;
        stereoAt += static_cast<size_t>(values);
        singleAt += static_cast<size_t>(values / 2);
    }
    EXPECT_EQ(twoChannelFrames, 100);
    EXPECT_EQ(resumedFrames, 1);
}

// Under the stereo selection the output takes the one channel of the first
// frame: the two-channel frames are mixed exactly as the selection "mixed"
// mixes them, and the 128 frames give 128 x 1152 values.
TEST_F(Layer3Selections, OneChannelOutputMixesTheTwoChannelFrames)
{
    const test::DecodeResult oneChannel = decode(2), mixed = decode(3);
    EXPECT_EQ(oneChannel.frames, 128);
    EXPECT_EQ(oneChannel.pcm.size(), 128u * 1152);
    for (int32_t values : oneChannel.valuesPerCall) EXPECT_TRUE(values == 0 || values == 1152);
    EXPECT_EQ(oneChannel.pcm, mixed.pcm);
}

// At half rate every frame gives half the values: the odd-numbered outputs
// of the full-rate synthesis of each channel (the stream holds nothing above
// a quarter of its rate, which half rate leaves out).
TEST_F(Layer3Selections, HalfRateKeepsTheOddOutputsOfEachChannel)
{
    const test::DecodeResult half = decode(2, true, 2);
    ASSERT_EQ(half.valuesPerCall.size(), stereo.valuesPerCall.size());
    size_t fullAt = 0, halfAt = 0;
    for (size_t call = 0; call < stereo.valuesPerCall.size(); ++call) {
        const int32_t values = stereo.valuesPerCall[call];
        ASSERT_EQ(half.valuesPerCall[call], values / 2) << "call " << call;
        for (int32_t k = 0; k < values / 2; ++k) {
            const int32_t sample = k / 2, channel = k % 2;
            ASSERT_EQ(half.pcm[halfAt + k], stereo.pcm[fullAt + 2 * (2 * sample + 1) + channel])
                << "call " << call << " value " << k;
        }
        fullAt += static_cast<size_t>(values);
        halfAt += static_cast<size_t>(values / 2);
    }
}

// One-channel frames of 128 kbit/s at 44.1 kHz (417 bytes: 396 of main
// data) whose granules carry no bits, with the given main-data begin and
// sampling-rate index (3 reserved, sized as 44.1 kHz).
std::vector<uint8_t> silentFrame(uint32_t mainDataBegin, uint32_t sampleRateIndex = 0)
{
    std::vector<uint8_t> frame(417, 0);
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = static_cast<uint8_t>(9 << 4 | sampleRateIndex << 2);
    frame[3] = 0xC0;
    frame[4] = static_cast<uint8_t>(mainDataBegin >> 1);
    frame[5] = static_cast<uint8_t>((mainDataBegin & 1) << 7);
    return frame;
}

// A frame reaching back before the stored bytes gives a frame of silence and
// stores its main data; a header at the reserved rate belongs to no stream of
// this one's and is passed over, so the next frame begins in the frames
// before it.
TEST(Layer3Path, FramesWithoutStoredMainDataKeepTheTimeAndTheReservoirInStep)
{
    std::vector<uint8_t> stream;
    for (const std::vector<uint8_t>& frame :
         {silentFrame(100), silentFrame(0), silentFrame(0, 3), silentFrame(396), silentFrame(0)}) {
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    const test::DecodeResult result = test::decodeStream(stream);
    EXPECT_EQ(result.frames, 4);
    EXPECT_EQ(result.valuesPerCall, (std::vector<int32_t>{1152, 1152, 1152, 1152, 0}));
    for (int16_t value : result.pcm) ASSERT_EQ(value, 0);
    // Every frame's main data went into the reservoir, the skipped one's too.
    EXPECT_EQ(state.input.reservoir.writePos, 4 * 396);
}

// Writes the n-bit value at bit position `at` of the bytes, most significant first.
void putBits(std::vector<uint8_t>& bytes, size_t at, int n, uint32_t value)
{
    for (int k = 0; k < n; ++k, ++at) {
        const uint8_t mask = static_cast<uint8_t>(0x80u >> (at % 8));
        if (value >> (n - 1 - k) & 1) {
            bytes[at / 8] |= mask;
        } else {
            bytes[at / 8] &= static_cast<uint8_t>(~mask);
        }
    }
}

struct ReachBackCase {
    const char* stream;  // MPEG-1, no CRC in the frames up to `frame`
    size_t frame;        // whose main data stands after fewer than 511 stored bytes
    int32_t selection;
    bool halfRate;
    bool precise;
};

class FrameWithoutStoredMainData : public ::testing::TestWithParam<ReachBackCase> {};

// A frame in the middle of a stream whose main data begins before the bytes
// the reservoir holds gives exactly what the same frame with empty granules
// (no bits, no spectral values) gives: the previous granule's overlap through
// the synthesis, whichever synthesis and selection, and the frames after it
// the same values.
TEST_P(FrameWithoutStoredMainData, GivesWhatEmptyGranulesGive)
{
    const ReachBackCase& c = GetParam();
    const std::string path = test::conformanceDir() + "/reference/" + c.stream + ".bit";
    if (!test::fileExists(path)) GTEST_SKIP() << "conformance stream absent: " << path;
    const std::vector<uint8_t> bytes = test::readFile(path);
    const std::vector<test::WalkedFrame> frames = test::walkFrames(bytes);
    ASSERT_GT(frames.size(), c.frame + 2);
    const test::WalkedFrame& frame = frames[c.frame];
    const int channels = frame.channels;
    const size_t sideInfoBits = 8 * (frame.offset + 4);
    size_t stored = 0;
    for (size_t k = 0; k < c.frame; ++k) stored += frames[k].length - 4 - (channels == 1 ? 17 : 32);
    ASSERT_LT(stored, 511u);

    std::vector<uint8_t> reachingBack = bytes;
    putBits(reachingBack, sideInfoBits, 9, 511);
    std::vector<uint8_t> empty = bytes;
    // Each granule's and channel's part2_3_length and big_values (59 bits a
    // granule and channel, after main_data_begin, the private bits and scfsi).
    const size_t granulesAt = sideInfoBits + (channels == 1 ? 18 : 20);
    for (size_t g = 0; g < 2 * static_cast<size_t>(channels); ++g) putBits(empty, granulesAt + 59 * g, 21, 0);

    test::DecodeOptions options;
    options.channelSelection = c.selection;
    options.halfRate = c.halfRate;
    options.precise = c.precise;
    const test::DecodeResult reached = test::decodeStream(reachingBack, options);
    const test::DecodeResult expected = test::decodeStream(empty, options);
    EXPECT_EQ(reached.frames, static_cast<int64_t>(frames.size()));
    ASSERT_EQ(reached.valuesPerCall, expected.valuesPerCall);
    EXPECT_TRUE(reached.pcm == expected.pcm);
    // The frame is not plain zeros: the granule before it rings on.
    size_t at = 0;
    for (size_t k = 0; k < c.frame; ++k) at += static_cast<size_t>(reached.valuesPerCall[k]);
    const auto begin = reached.pcm.begin() + static_cast<std::ptrdiff_t>(at);
    EXPECT_TRUE(std::any_of(begin, begin + reached.valuesPerCall[c.frame], [](int16_t v) { return v != 0; }));
}

INSTANTIATE_TEST_SUITE_P(Streams, FrameWithoutStoredMainData,
                         ::testing::Values(ReachBackCase{"l3-si", 2, 2, false, false},
                                           ReachBackCase{"l3-si", 2, 2, true, false},
                                           ReachBackCase{"l3-si", 2, 2, false, true},
                                           ReachBackCase{"l3-hecommon", 1, 2, false, false},
                                           ReachBackCase{"l3-hecommon", 1, 0, false, false},
                                           ReachBackCase{"l3-hecommon", 1, 1, false, false},
                                           ReachBackCase{"l3-hecommon", 1, 3, true, false},
                                           ReachBackCase{"l3-hecommon", 1, 2, true, true}),
                         [](const ::testing::TestParamInfo<ReachBackCase>& instance) {
                             std::string name = std::string(instance.param.stream) + "_selection" +
                                                std::to_string(instance.param.selection) +
                                                (instance.param.halfRate ? "_half" : "") +
                                                (instance.param.precise ? "_precise" : "");
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

// The damaged and unusual Layer III streams (cut, invalid side information,
// oversized big values, tags, low sampling rates), in the modes the other
// robustness runs leave out: left only (channel 1 decoded but not
// transformed), and the tree-walk Huffman form at half rate.
TEST(Layer3Robustness, DamagedStreamsDecodeToTheirEnd)
{
    const std::string dir = test::conformanceDir() + "/robustness";
    std::vector<std::string> names;
    if (DIR* directory = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(directory)) {
            const std::string name = entry->d_name;
            if (name.rfind("l3-", 0) == 0 || name.find("L3") != std::string::npos) names.push_back(name);
        }
        closedir(directory);
    }
    if (names.empty()) GTEST_SKIP() << "no Layer III robustness streams under " << dir;
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = test::readFile(dir + "/" + name);
        test::DecodeOptions leftOnly;
        leftOnly.channelSelection = 0;
        leftOnly.chunkLimit = 700;
        const test::DecodeResult left = test::decodeStream(bytes, leftOnly);
        EXPECT_LT(left.frames, static_cast<int64_t>(bytes.size()));

        test::DecodeOptions treeWalk;
        treeWalk.halfRate = true;
        treeWalk.restoreLoad = false;
        restoreLoadState();
        state.decode.layer3.codewordDecoder = decodeCodeword;
        const test::DecodeResult half = test::decodeStream(bytes, treeWalk);
        EXPECT_LT(half.frames, static_cast<int64_t>(bytes.size()));
        EXPECT_FALSE(half.valuesPerCall.empty());
    }
}

}  // namespace
}  // namespace velophon
