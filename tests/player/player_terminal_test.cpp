// SPDX-License-Identifier: MIT
// play on a terminal: the progress line, keys, and the terminal given back
// as it was, whether the user quits, the stream ends or Ctrl-C stops it.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include "player_fixture.h"
#include "player_process.h"

namespace velophon::test {
namespace {

using PlayerTerminal = PlayerTest;

constexpr unsigned lineModes = ECHO | ICANON;

TEST_F(PlayerTerminal, ProgressLineAndKeysThenQuitRestoresTheTerminal)
{
    // Ten seconds on the paced null device: long enough never to end before the keys.
    const std::string stream = writeFile("long.mp2", silentFrames({2, 8, 1, 0}, 420));
    TerminalPlayer player({"play", "--output", "null", stream});
    ASSERT_TRUE(player.waitForOutput("128 kbit/s  Layer II  stereo")) << player.output();
    EXPECT_NE(player.output().find(" / 0:10 ["), std::string::npos) << player.output();
    EXPECT_EQ(player.localModes() & lineModes, 0u) << "keys are read one at a time, unechoed";
    player.type(" ");
    ASSERT_TRUE(player.waitForOutput("[paused]")) << player.output();
    player.type(" ");
    player.type("1");
    ASSERT_TRUE(player.waitForOutput("stereo (left only)")) << player.output();
    player.type("3");
    ASSERT_TRUE(player.waitForOutput("stereo (mixed)")) << player.output();
    player.type("q");
    EXPECT_EQ(player.wait(), 0) << player.output();
    EXPECT_EQ(player.localModes() & lineModes, lineModes);
}

TEST_F(PlayerTerminal, InterruptStopsPlaybackWith130AndRestoresTheTerminal)
{
    const std::string stream = writeFile("long.mp2", silentFrames({2, 8, 1, 0}, 420));
    TerminalPlayer player({"play", "--output", "null", stream});
    ASSERT_TRUE(player.waitForOutput("kbit/s")) << player.output();
    player.signal(SIGINT);
    EXPECT_EQ(player.wait(), 130) << player.output();
    EXPECT_EQ(player.localModes() & lineModes, lineModes);
}

TEST_F(PlayerTerminal, StreamPlaysToItsEndAndExitsWithZero)
{
    const std::string stream = writeFile("short.mp3", silentFrames({3, 9, 0, 1}, 40));
    TerminalPlayer player({"play", "--output", "null:fast", stream});
    EXPECT_EQ(player.wait(), 0) << player.output();
    EXPECT_EQ(player.localModes() & lineModes, lineModes);
}

TEST_F(PlayerTerminal, DecodeShowsItsProgressAndClearsTheLine)
{
    const std::string stream = writeFile("stream.mp2", silentFrames({2, 8, 1, 0}, 200));
    TerminalPlayer player({"decode", stream, "-o", path("out.wav")});
    EXPECT_EQ(player.wait(), 0) << player.output();
    player.waitForOutput("never printed");  // reads what is left
    EXPECT_NE(player.output().find("decoding 0:00 / 0:04"), std::string::npos) << player.output();
    // The line is cleared at the end: the terminal is left on an empty line.
    EXPECT_EQ(player.output().substr(player.output().size() - 4), "\r\x1b[K") << player.output();
    EXPECT_EQ(parseWave(readFile(path("out.wav"))).samples.size(), 200u * 1152 * 2);
}

}  // namespace
}  // namespace velophon::test
