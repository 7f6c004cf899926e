// SPDX-License-Identifier: MIT
// Streams that change inside, through the player as people run it: a mono
// file followed by a stereo one on standard input, played and decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player_fixture.h"
#include "player_process.h"

namespace velophon::test {
namespace {

using PlayerStreamChanges = PlayerTest;

std::string streamChange(const std::string& name)
{
    return std::string(VELOPHON_SOURCE_DIR) + "/tests/data/stream-changes/" + name;
}

// 40 one-channel frames, then 40 two-channel frames (the second file): the
// output keeps the first file's one channel, and every frame is heard.
TEST_F(PlayerStreamChanges, MonoThenStereoOnStandardInputKeepsOneChannel)
{
    const std::string bytes = readFile(streamChange("mono-then-stereo.mp3"));
    ASSERT_FALSE(bytes.empty());
    PlayerRun played = runPlayer({"play", "--quiet", "--output", "wav:" + path("played.wav"), "-"}, bytes);
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.err, "");
    PlayerRun decoded = runPlayer({"decode", "--quiet", "-", "-o", path("decoded.wav")}, bytes);
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    for (const std::string& file : {path("played.wav"), path("decoded.wav")}) {
        SCOPED_TRACE(file);
        const Wave wave = parseWave(readFile(file));
        EXPECT_EQ(wave.channels, 1);
        EXPECT_EQ(wave.sampleRate, 44100);
        EXPECT_EQ(wave.samples.size(), 80u * 1152);
    }
    EXPECT_TRUE(parseWave(readFile(path("played.wav"))).samples ==
                parseWave(readFile(path("decoded.wav"))).samples);
}

// 40 frames at 44.1 kHz, then a file at 48 kHz: what was decoded is kept, the
// player says in one line where decoding stopped, and exits 1.
TEST_F(PlayerStreamChanges, SamplingRateChangeIsReportedOnceAndFails)
{
    const std::string stream = streamChange("44100-then-48000.mp3");
    const std::vector<std::vector<std::string>> runs = {
        {"decode", stream, "-o", path("out.wav")},
        {"play", "--quiet", "--output", "wav:" + path("out.wav"), stream},
        {"play", "--quiet", "--output", "wav:" + path("out.wav"), "-"},
    };
    for (const std::vector<std::string>& arguments : runs) {
        SCOPED_TRACE(arguments[0] + " " + arguments.back());
        const bool fed = arguments.back() == "-";
        PlayerRun run = runPlayer(arguments, fed ? readFile(stream) : "");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find("changes its sampling rate from 44100 Hz to 48000 Hz"), std::string::npos)
            << run.err;
        const Wave wave = parseWave(readFile(path("out.wav")));
        EXPECT_EQ(wave.sampleRate, 44100);
        EXPECT_EQ(wave.samples.size(), 40u * 2304);
    }
}

}  // namespace
}  // namespace velophon::test
