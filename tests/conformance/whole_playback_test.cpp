// SPDX-License-Identifier: MIT
// Whole streams played through the real system layer onto the wav: device
// give exactly the PCM the frame drivers produce directly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "boundary/library_entry.h"
#include "boundary/library_state.h"
#include "input/system_layer.h"
#include "platform/test_hooks.h"
#include "support/decode_harness.h"
#include "support/library_reset.h"
#include "support/playback_polls.h"
#include "support/system_layer_binding.h"
#include "support/test_files.h"
#include "support/test_streams.h"
#include "velophon.h"

namespace velophon {
namespace {

// Each test decodes a stream directly with decodeStream to get the expected samples, then runs the
// same stream through the library's open, prepare, start and stop calls and compares the samples
// read back from WAV files. WholePlayback varies channel selection, rate and buffer size;
// ChannelChangeOutput adds a running capture and a decode to a file. The fixtures point
// VELOPHON_OUTPUT at a temporary file and reselect the backend, so the environment and the backend
// choice are shared by the whole process and have to be put back after each test. Playback is
// polled until it has played out, and files are read only after StopStream and processDetach.
struct PlaybackCase {
    const char* stream;
    int32_t channels;  // selection code
    int32_t rateMode;  // 0 full, 1 half
    int32_t framesPerBuffer;
};

// Puts all four fields in the name so that cases sharing a stream stay distinct, and replaces '-',
// which GoogleTest does not accept in names: {"l2-fl10", 2, 0, 8} becomes l2_fl10_sel2_rate0_fpb8.
std::string caseName(const ::testing::TestParamInfo<PlaybackCase>& info)
{
    std::string name = info.param.stream;
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name + "_sel" + std::to_string(info.param.channels) + "_rate" +
           std::to_string(info.param.rateMode) + "_fpb" + std::to_string(info.param.framesPerBuffer);
}

class WholePlayback : public ::testing::TestWithParam<PlaybackCase> {
protected:
    void SetUp() override
    {
        path = test::conformanceDir() + "/reference/" + GetParam().stream + ".bit";
        // Skipping here leaves wavPath empty. TearDown still runs after a skip and takes the empty
        // path to mean that the environment was never changed.
        if (!test::fileExists(path)) GTEST_SKIP() << "conformance stream absent: " << path;
        // The process id keeps test processes running at the same time from writing to one file.
        wavPath = ::testing::TempDir() + "velophon_playback_" + std::to_string(getpid()) + ".wav";
        setenv("VELOPHON_OUTPUT", ("wav:" + wavPath).c_str(), 1);
        platform::reselectOutputBackend();
    }
    void TearDown() override
    {
        if (wavPath.empty()) return;
        unsetenv("VELOPHON_OUTPUT");
        // Must follow unsetenv, so that the selection is made again without the variable.
        platform::reselectOutputBackend();
        unlink(wavPath.c_str());
    }

    std::string path;
    std::string wavPath;
};

TEST_P(WholePlayback, PlaysExactlyWhatTheDriversDecode)
{
    const PlaybackCase& c = GetParam();
    // framesPerBuffer has no counterpart in these options: the expected samples are the same for
    // every buffer size, so grouping frames differently must not alter the output.
    test::DecodeOptions options;
    options.halfRate = c.rateMode != 0;
    options.channelSelection = c.channels;
    std::vector<int16_t> expected = test::decodeStream(test::readFile(path), options).pcm;

    restoreLoadState();
    bindSystemLayer(lombrixSystemLayer());
    libraryEntry(processAttach);
    ASSERT_GT(OpenStream(path.c_str()), 0);
    // The same selection and rate as in the direct decode, set between opening the stream and
    // preparing playback.
    SelectChannels(c.channels);
    SetRateMode(c.rateMode);
    Control(VELOPHON_CMD_FRAMES_PER_BUFFER, c.framesPerBuffer);
    ASSERT_EQ(PreparePlayback(0), 1);
    ASSERT_EQ(StartPlayback(), 1);
    // The poll limit turns a playback that never ends into a failure instead of a hang.
    for (int polls = 0; !test::playedOut(); ++polls) {
        ASSERT_LT(polls, 20000) << "playback did not end";
        platform::Sleep(1);
    }
    StopStream();
    libraryEntry(processDetach);

    std::vector<int16_t> played = test::checkedWavSamples(wavPath);
    // Sizes are compared first, so a lost or extra frame shows up as two counts rather than as a
    // bare false from the comparison below.
    ASSERT_EQ(played.size(), expected.size());
    EXPECT_TRUE(played == expected);
}

INSTANTIATE_TEST_SUITE_P(Streams, WholePlayback,
                         ::testing::Values(PlaybackCase{"l2-fl10", 2, 0, 1}, PlaybackCase{"l2-fl10", 2, 0, 8},
                                           PlaybackCase{"l2-fl10", 0, 0, 3}, PlaybackCase{"l2-fl10", 1, 0, 3},
                                           PlaybackCase{"l2-fl10", 3, 0, 3}, PlaybackCase{"l2-fl10", 2, 1, 3},
                                           PlaybackCase{"l1-fl1", 2, 0, 2}, PlaybackCase{"l1-fl4", 2, 1, 1},
                                           PlaybackCase{"l3-sin1k0db", 2, 0, 4},
                                           PlaybackCase{"l3-si", 3, 1, 2}),
                         caseName);

// The WAVE header's channel count.
uint16_t wavChannels(const std::string& path)
{
    const std::vector<uint8_t> bytes = test::readFile(path);
    // The count is little-endian at offset 22: bytes 2 and 0 give 2. A file shorter than the
    // 44-byte header gives 0, which matches no case.
    return bytes.size() >= 44 ? static_cast<uint16_t>(bytes[22] | bytes[23] << 8) : 0;
}

struct ChannelChangeCase {
    const char* path;   // from the source tree, or a conformance stream
    uint16_t channels;  // of the first frame, which the output keeps
    size_t values;      // every frame's samples in those channels
};

std::string channelChangeName(const ::testing::TestParamInfo<ChannelChangeCase>& info)
{
    std::string name = info.param.path;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare name such as
    // l3-he_mode.bit is kept whole and becomes l3_he_mode_bit.
    name = name.substr(name.rfind('/') + 1);
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// Streams that change their channel count inside, played onto the wav:
// device with a capture running, and decoded into a file: the device, the
// capture and the file all hold one format, that of the first frame, and
// every frame's samples in it, exactly as the frame drivers place them.
class ChannelChangeOutput : public ::testing::TestWithParam<ChannelChangeCase> {
protected:
    void SetUp() override
    {
        const std::string name = GetParam().path;
        // rfind with position 0 can match only at the start, so this is a prefix test: "l3-" names
        // come from the conformance directory, others from the source tree.
        path = name.rfind("l3-", 0) == 0 ? test::conformanceDir() + "/reference/" + name
                                         : std::string(VELOPHON_SOURCE_DIR) + "/" + name;
        if (!test::fileExists(path)) GTEST_SKIP() << "stream absent: " << path;
        const std::string base = ::testing::TempDir() + "velophon_channels_" + std::to_string(getpid());
        playedPath = base + "_played.wav";
        capturedPath = base + "_captured.wav";
        decodedPath = base + "_decoded.wav";
        restoreLoadState();
        bindSystemLayer(lombrixSystemLayer());
    }
    void TearDown() override
    {
        // Empty when SetUp skipped, before any output path was set.
        if (playedPath.empty()) return;
        unsetenv("VELOPHON_OUTPUT");
        platform::reselectOutputBackend();
        for (const std::string& file : {playedPath, capturedPath, decodedPath}) unlink(file.c_str());
    }
    std::string path, playedPath, capturedPath, decodedPath;
};

TEST_P(ChannelChangeOutput, PlaybackCaptureAndFileKeepTheFirstFramesChannels)
{
    const ChannelChangeCase& c = GetParam();
    const std::vector<int16_t> expected = test::decodeStream(test::readFile(path)).pcm;
    // Checks the direct decode against the hand-computed count first, so the outputs are not
    // compared with an expectation that is itself short.
    ASSERT_EQ(expected.size(), c.values);

    setenv("VELOPHON_OUTPUT", ("wav:" + playedPath).c_str(), 1);
    platform::reselectOutputBackend();
    libraryEntry(processAttach);
    ASSERT_GT(OpenStream(path.c_str()), 0);
    ASSERT_EQ(PreparePlayback(0), 1);
    const int capture = open(capturedPath.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644);
    ASSERT_GE(capture, 0);
    // Capture starts before StartPlayback so that it holds the stream from its first sample. The
    // test owns the descriptor and closes it only after the capture has been stopped.
    Control(VELOPHON_CMD_CAPTURE_START, capture);
    ASSERT_EQ(StartPlayback(), 1);
    for (int polls = 0; !test::playedOut(); ++polls) {
        ASSERT_LT(polls, 20000) << "playback did not end";
        platform::Sleep(1);
    }
    StopStream();
    Control(VELOPHON_CMD_CAPTURE_STOP, 0);
    close(capture);

    // The stream is opened again for the file decode, since the playback above has already run it
    // to its end.
    ASSERT_GT(OpenStream(path.c_str()), 0);
    PreparePlayback(0);
    ASSERT_TRUE(test::decodeToWavFile(decodedPath));
    StopStream();
    libraryEntry(processDetach);

    for (const std::string& file : {playedPath, capturedPath, decodedPath}) {
        // Names the file in any failure below, as the three share the same checks.
        SCOPED_TRACE(file);
        EXPECT_EQ(wavChannels(file), c.channels);
        const std::vector<int16_t> samples = test::checkedWavSamples(file);
        EXPECT_EQ(samples.size(), c.values);
        EXPECT_TRUE(samples == expected);
    }
}

// l3-he_mode: 10 one-channel frames, 100 two-channel, 18 one-channel.
INSTANTIATE_TEST_SUITE_P(
    Streams, ChannelChangeOutput,
    ::testing::Values(ChannelChangeCase{"tests/data/stream-changes/mono-then-stereo.mp3", 1, 80 * 1152},
                      ChannelChangeCase{"tests/data/stream-changes/stereo-then-mono.mp2", 2, 78 * 2304},
                      ChannelChangeCase{"l3-he_mode.bit", 1, 128 * 1152}),
    channelChangeName);

}  // namespace
}  // namespace velophon
