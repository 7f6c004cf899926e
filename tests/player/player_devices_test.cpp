// SPDX-License-Identifier: MIT
// Output devices as the player names them: the list of devices, a refused
// device told in one line of the player's own (tested with the other
// failures), and notices in the words of the command that runs.
#include <gtest/gtest.h>

#include "player_fixture.h"
#include "player_process.h"

namespace velophon::test {
namespace {

using PlayerDevices = PlayerTest;

TEST_F(PlayerDevices, ListDevicesNamesWhatOutputTakes)
{
    PlayerRun run = runPlayer({"--list-devices"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    for (const char* name : {"\nalsa ", "\nnull ", "\nnull:fast ", "\nwav:PATH "})
        EXPECT_NE(("\n" + run.out).find(name), std::string::npos) << name << " in:\n" << run.out;
    EXPECT_EQ(runPlayer({"--list-devices", "extra"}).status, 2);
}

TEST_F(PlayerDevices, NoticesUseTheCommandsOwnVerb)
{
    const std::string stream = writeFile("ok.mp2", silentFrames({2, 8, 1, 0}, 20));
    // A machine with no sound device as far as the player can tell.
    const Environment noSound = {{"VELOPHON_OUTPUT", ""},
                                 {"PULSE_SERVER", ""},
                                 {"XDG_RUNTIME_DIR", ""},
                                 {"HOME", path("")},
                                 {"ALSA_CONFIG_PATH", ""}};
    PlayerRun bench = runPlayer({"bench", stream}, "", noSound);
    EXPECT_EQ(bench.status, 0) << bench.err;
    EXPECT_EQ(bench.err.find("playing"), std::string::npos) << bench.err;
    PlayerRun info = runPlayer({"info", path("")});
    EXPECT_NE(info.err.find("cannot read"), std::string::npos) << info.err;
}

}  // namespace
}  // namespace velophon::test
