// SPDX-License-Identifier: MIT
// Damage and interruption as the user meets them: a damaged stream is decoded
// around its gaps and reported in one line with exit 0; a decode stopped by
// Ctrl-C while it reads a slow pipe exits 130 and says its output is incomplete.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>

#include "player_fixture.h"
#include "player_process.h"

namespace velophon::test {
namespace {

using PlayerDamage = PlayerTest;

constexpr FrameKind layer2Stereo{2, 8, 0, 0};  // 128 kbit/s, 44.1 kHz: 417-byte frames
constexpr size_t valuesPerFrame = 2304;

// Bytes without a sync pattern anywhere.
std::string junk(size_t bytes)
{
    return std::string(bytes, '\x55');
}

size_t lineCount(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(PlayerDamage, DamagedStreamIsDecodedAroundItsGapsAndReportedOnce)
{
    // Gaps after 0:01 (40 frames of 1152 samples at 44.1 kHz) and after 0:02.
    const std::string frames = silentFrames(layer2Stereo, 40);
    const std::string stream = writeFile("damaged.mp2", frames + junk(3000) + frames + junk(500) + frames);
    const std::string report = "velophon: damaged data skipped at 0:01 and 1 more place (10 frames)\n";
    struct Case {
        const char* label;
        std::vector<std::string> arguments;
        std::string input;
    };
    const Case cases[] = {
        {"file", {"decode", stream, "-o", path("out.wav")}, ""},
        {"pipe", {"decode", "-", "-o", path("out.wav")}, readFile(stream)},
        {"play", {"play", "--output", "wav:" + path("out.wav"), stream}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PlayerRun run = runPlayer(c.arguments, c.input);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, report);
        // Every frame on either side of a gap is in the output.
        EXPECT_EQ(parseWave(readFile(path("out.wav"))).samples.size(), 120 * valuesPerFrame);
    }
    // --quiet leaves the notice out, not the decode.
    PlayerRun quiet = runPlayer({"decode", "-q", stream, "-o", path("out.wav")});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

// At the lower sampling rates a Layer III frame holds 576 samples: a gap
// after 45 frames at 22.05 kHz is at 1.18 s, not at twice that.
TEST_F(PlayerDamage, AGapAtALowerRateIsReportedAtItsTime)
{
    const std::string original =
        readFile(std::string(VELOPHON_SOURCE_DIR) + "/tests/data/l3-22050-stereo-cbr.mp3");
    // The byte where frame 45 begins (MPEG-2 Layer III: 72000 x kbit/s / rate bytes, plus padding).
    constexpr int kbps[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    size_t at = 0;
    for (int frame = 0; frame < 45; ++frame) {
        ASSERT_LT(at + 4, original.size());
        ASSERT_EQ(static_cast<uint8_t>(original[at]), 0xFF) << "frame " << frame;
        const auto third = static_cast<uint8_t>(original[at + 2]);
        at += static_cast<size_t>(72000 * kbps[third >> 4] / 22050 + ((third >> 1) & 1));
    }
    const std::string stream =
        writeFile("damaged.mp3", original.substr(0, at) + junk(700) + original.substr(at));
    PlayerRun run = runPlayer({"decode", stream, "-o", path("out.wav")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.substr(0, run.err.find(" (")), "velophon: damaged data skipped at 0:01") << run.err;
}

TEST_F(PlayerDamage, UndamagedStreamsSayNothing)
{
    for (const char* name : {"l1-fl6", "l2-fl10", "l3-sin1k0db"}) {
        const std::string stream = conformanceStream(name);
        if (stream.empty()) GTEST_SKIP() << "conformance stream " << name << " is absent";
        SCOPED_TRACE(name);
        PlayerRun run = runPlayer({"decode", stream, "-o", path("out.wav")});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
    }
}

// Ctrl-C ends the feed from the pipe, which the library then sees as the
// stream's end: the decode must still say it was cut short.
TEST_F(PlayerDamage, InterruptedDecodeFromAPipeExitsWith130AndSaysTheOutputIsIncomplete)
{
    struct Case {
        const char* label;
        bool raw;
    };
    for (const Case& c : {Case{"raw PCM", true}, Case{"WAVE file", false}}) {
        SCOPED_TRACE(c.label);
        const std::string out = c.raw ? "-" : path("cut.wav");
        PipedPlayer player({"decode", "-v", "-", "-o", out});
        player.write(silentFrames(layer2Stereo, 40));
        // The stream is under way (its parameters are out; for raw PCM, some
        // of it too) while the pipe stays open, as from a slow source.
        ASSERT_TRUE(player.waitForError("Layer II"));
        if (c.raw) {
            ASSERT_TRUE(player.waitForOutput(valuesPerFrame * 2));
        }
        player.signal(SIGINT);
        PlayerRun run = player.finish();
        EXPECT_EQ(run.status, 130);
        EXPECT_EQ(lineCount(run.err), 2u) << run.err;
        EXPECT_NE(run.err.find("interrupted: the output"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("is incomplete"), std::string::npos) << run.err;
        // The WAVE file describes what it holds, a whole number of frames' values at most 40.
        if (!c.raw) {
            EXPECT_LE(parseWave(readFile(out)).samples.size(), 40 * valuesPerFrame);
        }
    }
}

}  // namespace
}  // namespace velophon::test
