// SPDX-License-Identifier: MIT
// play with several streams: files, directories and playlists made into one
// list in order, a failing entry reported in its turn while the rest plays,
// --loop and --shuffle, and the keys that go to the next and previous file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "player_fixture.h"
#include "player_process.h"

namespace velophon::test {
namespace {

using PlayerPlayList = PlayerTest;

const std::string shortStream = silentFrames({2, 8, 1, 0}, 10);

// The names that -v announced as they began to play, in order.
std::vector<std::string> playedNames(const std::string& err)
{
    std::vector<std::string> names;
    size_t at = 0;
    while ((at = err.find("velophon: '", at)) != std::string::npos) {
        const size_t start = at + 11;
        const size_t line = err.find('\n', start);
        const size_t end = err.find("': Layer", start);
        if (end != std::string::npos && end < line) names.push_back(err.substr(start, end - start));
        at = line;
    }
    return names;
}

TEST_F(PlayerPlayList, FilesDirectoriesAndPlaylistsPlayInOrderAndAFailingEntryIsReportedInItsTurn)
{
    const std::string first = writeFile("first.mp2", shortStream);
    ASSERT_EQ(mkdir(path("album").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("album/disc 2").c_str(), 0755), 0);
    const std::string b = writeFile("album/b.mp3", shortStream);
    const std::string a = writeFile("album/a.MP2", shortStream);
    const std::string nested = writeFile("album/disc 2/c.mp2", shortStream);
    writeFile("album/cover.jpg", "not audio");
    ASSERT_EQ(mkdir(path("lists").c_str(), 0755), 0);
    const std::string list = writeFile("lists/list.m3u",
                                       "#EXTM3U\n"
                                       "#EXTINF:1,a comment\n"
                                       "../first.mp2\r\n"
                                       "\n"
                                       "missing.mp2\n" +
                                           path("album/b.mp3") + "\n");
    PlayerRun run = runPlayer({"play", "-v", "--output", "null:fast", first, path("album"), list});
    EXPECT_EQ(run.status, 1) << run.err;
    const std::vector<std::string> expected = {first, a, b, nested, path("lists/../first.mp2"), b};
    EXPECT_EQ(playedNames(run.err), expected) << run.err;
    // The missing entry: one line, after the entries before it were played.
    const size_t missing = run.err.find("cannot open '" + path("lists/missing.mp2") + "'");
    ASSERT_NE(missing, std::string::npos) << run.err;
    EXPECT_LT(run.err.find("lists/../first.mp2"), missing);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 7) << run.err;
}

TEST_F(PlayerPlayList, BareFilesPlayAndLoopAndShuffleRepeatTheList)
{
    const std::string x = writeFile("x.mp2", shortStream);
    const std::string y = writeFile("y.mp2", shortStream);
    PlayerRun bare = runPlayer({x, y}, "", {{"VELOPHON_OUTPUT", "null:fast"}});
    EXPECT_EQ(bare.status, 0) << bare.err;
    EXPECT_EQ(bare.err, "");

    PlayerRun looped = runPlayer({"-v", "--loop=2", "--output", "null:fast", x, y});
    EXPECT_EQ(looped.status, 0) << looped.err;
    EXPECT_EQ(playedNames(looped.err), (std::vector<std::string>{x, y, x, y}));

    PlayerRun shuffled = runPlayer({"play", "-v", "--shuffle", "--loop", "3", "--output", "null:fast", x, y});
    EXPECT_EQ(shuffled.status, 0) << shuffled.err;
    std::vector<std::string> names = playedNames(shuffled.err);
    EXPECT_EQ(std::count(names.begin(), names.end(), x), 3);
    EXPECT_EQ(std::count(names.begin(), names.end(), y), 3);

    // A list none of whose entries plays is not looped for ever.
    PlayerRun none = runPlayer({"play", "--loop", "0", "--output", "null:fast", path("gone.mp2")});
    EXPECT_EQ(none.status, 1);
}

TEST_F(PlayerPlayList, KeysGoToTheNextAndThePreviousFile)
{
    // Ten seconds each on the paced null device: the keys come long before an end.
    const std::string longStream = silentFrames({2, 8, 1, 0}, 420);
    const std::string one = writeFile("one.mp2", longStream);
    const std::string two = writeFile("two.mp2", longStream);
    TerminalPlayer player({"play", "-v", "--output", "null", one, two});
    ASSERT_TRUE(player.waitForOutput("[1/2]")) << player.output();
    player.type("n");
    ASSERT_TRUE(player.waitForOutput("[2/2]")) << player.output();
    player.type("<");
    ASSERT_TRUE(player.waitForOutput("'" + one + "': Layer II", 2)) << player.output();
    player.type(">");
    ASSERT_TRUE(player.waitForOutput("'" + two + "': Layer II", 2)) << player.output();
    player.type(">");
    EXPECT_EQ(player.wait(), 0) << player.output();
    player.waitForOutput("never printed");  // reads what is left
    EXPECT_EQ(playedNames(player.output()), (std::vector<std::string>{one, two, one, two}))
        << player.output();
}

}  // namespace
}  // namespace velophon::test
