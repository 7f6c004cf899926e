// SPDX-License-Identifier: MIT
// Durations and seeks from the index of a file's frames: exact for constant
// and variable bit rates, with or without a header frame, and for files
// joined end to end (past the first header's claimed end).
#include <random>
#include <string>

#include "support/test_files.h"
#include "system_layer_fixture.h"

namespace lombrix_test {
namespace {

using FrameIndex = SystemLayerTest;

Bytes fixture(const std::string& name)
{
    return velophon::test::readFile(std::string(VELOPHON_SOURCE_DIR) + "/tests/data/timing/" + name);
}

constexpr int64_t samplesPerFrame = 1152;
constexpr int64_t rate = 44100;

struct Timed {
    const char* name;
    Bytes file;
    std::vector<size_t> audioFrames;  // starts of the frames that carry audio
};

// The frames of a file that begins with a frame, less those that hold a VBR header.
std::vector<size_t> audioFramesOf(const Bytes& file)
{
    std::vector<size_t> frames;
    for (size_t at : frameStarts(file)) {
        const std::string body(file.begin() + static_cast<long>(at),
                               file.begin() + static_cast<long>(at) + 60);
        if (body.find("Xing") == std::string::npos && body.find("Info") == std::string::npos)
            frames.push_back(at);
    }
    return frames;
}

std::vector<Timed> timedFiles()
{
    std::vector<Timed> files;
    for (const char* name :
         {"l3-cbr-info.mp3", "l3-vbr-xing.mp3", "l3-vbr-no-header.mp3", "l2-unpadded.mp2", "l2-vbr.mp2"}) {
        Bytes file = fixture(name);
        files.push_back({name, file, audioFramesOf(file)});
    }
    const Bytes xing = fixture("l3-vbr-xing.mp3");
    const Bytes joined = concat({xing, xing});
    files.push_back({"joined", joined, audioFramesOf(joined)});
    return files;
}

TEST_F(FrameIndex, DurationIsTheTimeOfTheAudioFrames)
{
    for (const Timed& t : timedFiles()) {
        ASSERT_GT(t.audioFrames.size(), 100u) << t.name;
        ASSERT_GT(sysOpenStream(dir.write(t.name, t.file).c_str(), 0), 0) << t.name;
        const auto frames = static_cast<int64_t>(t.audioFrames.size());
        EXPECT_EQ(sysPassThrough(LOMBRIX_REQUEST_DURATION_MS, 0), frames * samplesPerFrame * 1000 / rate)
            << t.name;
        sysCloseStream();
    }
}

TEST_F(FrameIndex, SeeksLandOnTheFrameHoldingTheTime)
{
    std::mt19937 random(16);
    for (const Timed& t : timedFiles()) {
        ASSERT_GT(sysOpenStream(dir.write(t.name, t.file).c_str(), 0), 0) << t.name;
        const auto frames = static_cast<int64_t>(t.audioFrames.size());
        const int64_t durationMs = frames * samplesPerFrame * 1000 / rate;
        std::vector<int64_t> targets = {1, durationMs - 1, durationMs, durationMs + 5000};
        for (int i = 0; i < 10; ++i)
            targets.push_back(std::uniform_int_distribution<int64_t>(0, durationMs)(random));
        for (int64_t ms : targets) {
            const intptr_t reached = sysPassThrough(LOMBRIX_REQUEST_SEEK_MS, ms);
            const intptr_t position = sysPassThrough(LOMBRIX_REQUEST_BYTE_POSITION, 0);
            const int64_t k = ms * rate / (samplesPerFrame * 1000);  // the frame holding ms
            if (k >= frames) {
                EXPECT_EQ(position, static_cast<intptr_t>(t.file.size())) << t.name << " at " << ms;
                EXPECT_EQ(reached, durationMs) << t.name << " at " << ms;
                continue;
            }
            EXPECT_EQ(position, static_cast<intptr_t>(t.audioFrames[static_cast<size_t>(k)]))
                << t.name << " at " << ms;
            EXPECT_EQ(reached, k * samplesPerFrame * 1000 / rate) << t.name << " at " << ms;
            // Reading goes on from there.
            uint8_t header[4];
            EXPECT_EQ(sysReadStream(header, 4), 4);
            EXPECT_EQ(header[0], 0xFF);
        }
        sysCloseStream();
    }
}

TEST_F(FrameIndex, JunkBetweenFramesIsWalkedOver)
{
    const Bytes frames = layer3Stream({128, 64, 320}, 40);
    const Bytes file = concat({frames, Bytes(3000, 0x42), frames});
    ASSERT_GT(sysOpenStream(dir.write("junk", file).c_str(), 0), 0);
    EXPECT_EQ(sysPassThrough(LOMBRIX_REQUEST_DURATION_MS, 0), 80 * samplesPerFrame * 1000 / rate);
    // The 41st frame is the first after the junk.
    EXPECT_EQ(sysPassThrough(LOMBRIX_REQUEST_SEEK_MS, 40 * samplesPerFrame * 1000 / rate + 1),
              40 * samplesPerFrame * 1000 / rate);
    EXPECT_EQ(sysPassThrough(LOMBRIX_REQUEST_BYTE_POSITION, 0), static_cast<intptr_t>(frames.size() + 3000));
}

}  // namespace
}  // namespace lombrix_test
