// SPDX-License-Identifier: MIT
// Command 30 through the exports and the real system layer: decoding into a
// file, playback onto the wav: device and the capture of it all give the
// trimmed stream with gapless on, and every audio frame without it; the Info
// frame is audio in neither.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "boundary/library_entry.h"
#include "boundary/library_state.h"
#include "decode/info_tag.h"
#include "input/system_layer.h"
#include "lombrix.h"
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

class GaplessExports : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        streamPath = std::string(VELOPHON_SOURCE_DIR) + "/tests/data/gapless/44100-2-cbr-44100.mp3";
        outPath = ::testing::TempDir() + "velophon_gapless_" + std::to_string(getpid()) + ".wav";
        playedPath = outPath + ".played.wav";
        test::DecodeOptions options;
        options.gapless = GetParam();
        expected = test::decodeStream(test::readFile(streamPath), options).pcm;
        // 44100 stereo samples trimmed; 40 frames untrimmed.
        ASSERT_EQ(expected.size(), GetParam() ? 88200u : 40u * 2304);
        restoreLoadState();
        bindSystemLayer(lombrixSystemLayer());
    }
    void TearDown() override
    {
        unlink(outPath.c_str());
        unlink(playedPath.c_str());
        unsetenv("VELOPHON_OUTPUT");
        platform::reselectOutputBackend();
    }
    // Off is the exports' default: the command is given only to turn it on,
    // before the stream is opened (no stream reset changes it).
    void chooseGapless()
    {
        if (GetParam()) Control(VELOPHON_CMD_SET_GAPLESS, 1);
    }

    std::string streamPath;
    std::string outPath;
    std::string playedPath;
    std::vector<int16_t> expected;
};

TEST_P(GaplessExports, DecodingIntoAFileGivesTheStreamAsChosen)
{
    libraryEntry(processAttach);
    chooseGapless();
    ASSERT_GT(OpenStream(streamPath.c_str()), 0);
    PreparePlayback(0);
    ASSERT_TRUE(test::decodeToWavFile(outPath));
    StopStream();
    libraryEntry(processDetach);
    EXPECT_TRUE(test::checkedWavSamples(outPath) == expected);
}

TEST_P(GaplessExports, PlaybackAndItsCaptureGiveTheStreamAsChosen)
{
    setenv("VELOPHON_OUTPUT", ("wav:" + playedPath).c_str(), 1);
    platform::reselectOutputBackend();
    libraryEntry(processAttach);
    chooseGapless();
    ASSERT_GT(OpenStream(streamPath.c_str()), 0);
    Control(VELOPHON_CMD_FRAMES_PER_BUFFER, 3);
    ASSERT_EQ(PreparePlayback(0), 1);
    int file = open(outPath.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644);
    ASSERT_GE(file, 0);
    Control(VELOPHON_CMD_CAPTURE_START, file);
    ASSERT_EQ(StartPlayback(), 1);
    for (int polls = 0; !test::playedOut(); ++polls) {
        ASSERT_LT(polls, 20000) << "playback did not end";
        platform::Sleep(1);
    }
    StopStream();
    Control(VELOPHON_CMD_CAPTURE_STOP, 0);
    close(file);
    libraryEntry(processDetach);
    EXPECT_TRUE(test::checkedWavSamples(playedPath) == expected);
    EXPECT_TRUE(test::checkedWavSamples(outPath) == expected);
}

INSTANTIATE_TEST_SUITE_P(Setting, GaplessExports, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& instance) {
                             return std::string(instance.param ? "GaplessOn" : "Default");
                         });

// A seek and the restart after it (with the pre-roll that brings the
// decoder to the frame reached as in a continuous decode): the samples keep
// their numbers, so with gapless on the output begins on the very sample of
// the time asked for and stops on the stream's last encoded sample; without
// it, it begins at the frame reached. Either way it is the continuous
// decode's from there on.
TEST_P(GaplessExports, ASeekLandsOnTheSampleAndKeepsTheRestNumbered)
{
    // Times across the stream: its start, inside the first frames, the
    // middle, the last frame.
    for (intptr_t ms : {0, 1, 27, 500, 733, 1000}) {
        SCOPED_TRACE(std::to_string(ms) + " ms");
        libraryEntry(processAttach);
        chooseGapless();
        ASSERT_GT(OpenStream(streamPath.c_str()), 0);
        PreparePlayback(0);
        ASSERT_GE(StreamRequest(LOMBRIX_REQUEST_SEEK_MS, ms), 0);
        RestartPlayback();
        ASSERT_TRUE(test::decodeToWavFile(outPath));
        StopStream();
        libraryEntry(processDetach);

        const std::vector<int16_t> written = test::checkedWavSamples(outPath);
        ASSERT_LE(written.size(), expected.size());
        const size_t start = expected.size() - written.size();
        // With gapless, ms is sample ms * 44.1 of the trimmed stream; without,
        // the frame reached is the one holding ms of the frames.
        const size_t sample = static_cast<size_t>(ms) * 44100 / 1000;
        EXPECT_EQ(start, GetParam() ? sample * 2 : sample / 1152 * 2304);
        EXPECT_TRUE(std::equal(written.begin(), written.end(), expected.begin() + static_cast<long>(start)));
    }
}

// The benchmark counts the units it decoded: the Info frame is none of them.
TEST(GaplessBenchmark, TheInfoFrameIsNotCountedAsDecoded)
{
    const std::string streamPath =
        std::string(VELOPHON_SOURCE_DIR) + "/tests/data/gapless/44100-2-cbr-576.mp3";
    const std::vector<uint8_t> bytes = test::readFile(streamPath);
    const InfoTag tag = readInfoTag(bytes.data(), std::min<size_t>(bytes.size(), 256), 36);
    ASSERT_TRUE(tag.present);
    ASSERT_LT(tag.frames, 36u);
    restoreLoadState();
    bindSystemLayer(lombrixSystemLayer());
    setenv("VELOPHON_OUTPUT", "null:fast", 1);
    platform::reselectOutputBackend();
    libraryEntry(processAttach);
    ASSERT_GT(OpenStream(streamPath.c_str()), 0);
    ASSERT_EQ(PreparePlayback(0), 1);
    VelophonBenchmarkResult result{};
    EXPECT_NE(Control(VELOPHON_CMD_BENCHMARK, reinterpret_cast<intptr_t>(&result)), 0);
    EXPECT_EQ(result.unitsDecoded, tag.frames);
    StopStream();
    libraryEntry(processDetach);
    unsetenv("VELOPHON_OUTPUT");
    platform::reselectOutputBackend();
}

// Command 38: a file queued while the stream plays is read on from where
// the stream's bytes end, into the same ring and the same open device: what
// is played (and captured) is the two trimmed decodes joined. A queued file
// that cannot be opened ends the output with the stream, and says so.
class QueuedStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        playedPath = ::testing::TempDir() + "velophon_queued_" + std::to_string(getpid()) + ".wav";
        setenv("VELOPHON_OUTPUT", ("wav:" + playedPath).c_str(), 1);
        platform::reselectOutputBackend();
    }
    // After the expected decodes: they run on the library's state too.
    void begin()
    {
        restoreLoadState();
        bindSystemLayer(lombrixSystemLayer());
        libraryEntry(processAttach);
        attached = true;
        Control(VELOPHON_CMD_SET_GAPLESS, 1);
    }
    void TearDown() override
    {
        if (attached) libraryEntry(processDetach);
        unlink(playedPath.c_str());
        unsetenv("VELOPHON_OUTPUT");
        platform::reselectOutputBackend();
    }
    static std::string fixture(const char* name)
    {
        return std::string(VELOPHON_SOURCE_DIR) + "/tests/data/gapless/" + name;
    }
    static std::vector<int16_t> trimmed(const std::string& path)
    {
        test::DecodeOptions options;
        options.gapless = true;
        return test::decodeStream(test::readFile(path), options).pcm;
    }
    void playToTheEnd()
    {
        ASSERT_EQ(StartPlayback(), 1);
        const intptr_t device = Control(VELOPHON_CMD_OUTPUT_DEVICE, 0);
        for (int polls = 0; !test::playedOut(); ++polls) {
            ASSERT_LT(polls, 20000) << "playback did not end";
            platform::Sleep(1);
        }
        EXPECT_EQ(Control(VELOPHON_CMD_OUTPUT_DEVICE, 0), device) << "the device was reopened";
    }
    std::string playedPath;
    bool attached = false;
};

TEST_F(QueuedStream, AQueuedFileFollowsInTheSameOutput)
{
    const std::string first = fixture("44100-2-cbr-44100.mp3");
    const std::string second = fixture("44100-2-vbr-44100.mp3");
    std::vector<int16_t> expected = trimmed(first);
    const std::vector<int16_t> after = trimmed(second);
    expected.insert(expected.end(), after.begin(), after.end());

    begin();
    ASSERT_GT(OpenStream(first.c_str()), 0);
    EXPECT_EQ(Control(VELOPHON_CMD_QUEUE_STREAM, 0), 0);
    ASSERT_EQ(PreparePlayback(0), 1);
    EXPECT_EQ(Control(VELOPHON_CMD_QUEUE_STREAM, reinterpret_cast<intptr_t>(second.c_str())), 1);
    EXPECT_EQ(Control(VELOPHON_CMD_QUEUE_STREAM, 0), 1);
    // One file waits at a time.
    EXPECT_EQ(Control(VELOPHON_CMD_QUEUE_STREAM, reinterpret_cast<intptr_t>(first.c_str())), 0);
    playToTheEnd();
    EXPECT_EQ(Control(VELOPHON_CMD_QUEUE_STREAM, 0), 2);
    StopStream();
    const std::vector<int16_t> played = test::checkedWavSamples(playedPath);
    ASSERT_EQ(played.size(), expected.size());
    EXPECT_TRUE(played == expected);
    // A new stream forgets what was queued for the last one.
    ASSERT_GT(OpenStream(first.c_str()), 0);
    EXPECT_EQ(Control(VELOPHON_CMD_QUEUE_STREAM, 0), 0);
}

TEST_F(QueuedStream, AFileThatCannotBeOpenedEndsTheOutputWithTheStream)
{
    const std::string first = fixture("44100-2-cbr-44100.mp3");
    const std::string missing = playedPath + ".absent.mp3";
    const std::vector<int16_t> expected = trimmed(first);
    begin();
    ASSERT_GT(OpenStream(first.c_str()), 0);
    ASSERT_EQ(PreparePlayback(0), 1);
    EXPECT_EQ(Control(VELOPHON_CMD_QUEUE_STREAM, reinterpret_cast<intptr_t>(missing.c_str())), 1);
    playToTheEnd();
    EXPECT_EQ(Control(VELOPHON_CMD_QUEUE_STREAM, 0), 3);
    StopStream();
    EXPECT_TRUE(test::checkedWavSamples(playedPath) == expected);
}

TEST_F(QueuedStream, OnlyAStreamOpenedByPathTakesAQueuedFile)
{
    const std::string first = fixture("44100-2-cbr-44100.mp3");
    begin();
    AttachStream(0);
    EXPECT_EQ(Control(VELOPHON_CMD_QUEUE_STREAM, reinterpret_cast<intptr_t>(first.c_str())), 0);
    ResetStream();
    EXPECT_EQ(Control(VELOPHON_CMD_QUEUE_STREAM, reinterpret_cast<intptr_t>(first.c_str())), 0);
    const std::string tooLong(5000, 'a');
    ASSERT_GT(OpenStream(first.c_str()), 0);
    EXPECT_EQ(Control(VELOPHON_CMD_QUEUE_STREAM, reinterpret_cast<intptr_t>(tooLong.c_str())), 0);
    EXPECT_EQ(Control(VELOPHON_CMD_QUEUE_STREAM, 0), 0);
}

}  // namespace
}  // namespace velophon
