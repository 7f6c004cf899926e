// Whole streams played through the real system layer onto the wav: device
// give exactly the PCM the frame drivers produce directly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "boundary/library_entry.h"
#include "boundary/library_state.h"
#include "boundary/system_layer.h"
#include "platform/test_hooks.h"
#include "support/decode_harness.h"
#include "support/playback_polls.h"
#include "support/test_files.h"
#include "support/test_streams.h"
#include "velophon.h"

namespace velophon {
namespace {

struct PlaybackCase {
    const char* stream;
    int32_t channels;       // selection code
    int32_t rateMode;       // 0 full, 1 half
    int32_t framesPerBuffer;
};

std::string caseName(const ::testing::TestParamInfo<PlaybackCase>& info)
{
    std::string name = info.param.stream;
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name + "_sel" + std::to_string(info.param.channels) + "_rate" + std::to_string(info.param.rateMode) +
           "_fpb" + std::to_string(info.param.framesPerBuffer);
}

class WholePlayback : public ::testing::TestWithParam<PlaybackCase> {
protected:
    void SetUp() override
    {
        path = test::conformanceDir() + "/reference/" + GetParam().stream + ".bit";
        if (!test::fileExists(path)) GTEST_SKIP() << "conformance stream absent: " << path;
        wavPath = ::testing::TempDir() + "velophon_playback_" + std::to_string(getpid()) + ".wav";
        setenv("VELOPHON_OUTPUT", ("wav:" + wavPath).c_str(), 1);
        platform::reselectOutputBackend();
    }
    void TearDown() override
    {
        if (wavPath.empty()) return;
        unsetenv("VELOPHON_OUTPUT");
        platform::reselectOutputBackend();
        unlink(wavPath.c_str());
    }

    std::string path;
    std::string wavPath;
};

TEST_P(WholePlayback, PlaysExactlyWhatTheDriversDecode)
{
    const PlaybackCase& c = GetParam();
    test::DecodeOptions options;
    options.halfRate = c.rateMode != 0;
    options.channelSelection = c.channels;
    std::vector<int16_t> expected = test::decodeStream(test::readFile(path), options).pcm;

    restoreLoadState();
    bindSystemLayer(lombrixSystemLayer());
    libraryEntry(processAttach);
    ASSERT_GT(OpenStream(path.c_str()), 0);
    SelectChannels(c.channels);
    SetRateMode(c.rateMode);
    Control(VELOPHON_CMD_FRAMES_PER_BUFFER, c.framesPerBuffer);
    ASSERT_EQ(PreparePlayback(0), 1);
    ASSERT_EQ(StartPlayback(), 1);
    for (int polls = 0; !test::playedOut(); ++polls) {
        ASSERT_LT(polls, 20000) << "playback did not end";
        platform::Sleep(1);
    }
    StopStream();
    libraryEntry(processDetach);

    std::vector<int16_t> played = test::checkedWavSamples(wavPath);
    ASSERT_EQ(played.size(), expected.size());
    EXPECT_TRUE(played == expected);
}

INSTANTIATE_TEST_SUITE_P(Streams, WholePlayback,
                         ::testing::Values(PlaybackCase{"l2-fl10", 2, 0, 1}, PlaybackCase{"l2-fl10", 2, 0, 8},
                                           PlaybackCase{"l2-fl10", 0, 0, 3}, PlaybackCase{"l2-fl10", 1, 0, 3},
                                           PlaybackCase{"l2-fl10", 3, 0, 3}, PlaybackCase{"l2-fl10", 2, 1, 3},
                                           PlaybackCase{"l1-fl1", 2, 0, 2}, PlaybackCase{"l1-fl4", 2, 1, 1},
                                           PlaybackCase{"l3-sin1k0db", 2, 0, 4}, PlaybackCase{"l3-si", 3, 1, 2}),
                         caseName);

}  // namespace
}  // namespace velophon
