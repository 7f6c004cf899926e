// Streams that change inside, through the player as people run it: a mono
// file followed by a stereo one on standard input, played and decoded.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace velophon::test
