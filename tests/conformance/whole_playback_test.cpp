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
#include "playback/output_ring.h"
#include "support/decode_harness.h"
#include "support/test_files.h"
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

// The samples of a WAVE file written by the wav: device.
std::vector<int16_t> wavSamples(const std::string& path)
{
    std::vector<uint8_t> bytes = test::readFile(path);
    std::vector<int16_t> samples;
    if (bytes.size() < 44) return samples;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) samples.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return samples;
}

// The stream has ended, no fill is under way and the device holds no buffer.
// (Command 24 alone can answer "drained" while the last buffer is still being
// written, when the device's position merely stood still between two calls.)
bool playedOut()
{
    if (!Control(VELOPHON_CMD_END_REACHED, 0)) return false;
    if (state.playback.feeder.fillRunning.load() || state.playback.feeder.feederBusy.load()) return false;
    for (const OutputSlot& slot : state.playback.ring.slots) {
        if (slot.onDevice.load()) return false;
    }
    return Control(VELOPHON_CMD_OUTPUT_DRAINED, 0) != 0;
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
    for (int polls = 0; !playedOut(); ++polls) {
        ASSERT_LT(polls, 20000) << "playback did not end";
        platform::Sleep(1);
    }
    StopStream();
    libraryEntry(processDetach);

    std::vector<int16_t> played = wavSamples(wavPath);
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
