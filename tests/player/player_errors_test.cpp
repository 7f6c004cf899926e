// SPDX-License-Identifier: MIT
// Wrong usage and failures: one line "velophon: ..." on standard error and
// the exit status (2 wrong usage, 1 failure), nothing on standard output.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "player_fixture.h"
#include "player_process.h"

namespace velophon::test {
namespace {

using PlayerErrors = PlayerTest;

// The player's own report is one line; the sound system may have printed its
// own diagnostics before it (ALSA on a named PCM that does not exist), which
// `foreignLinesAllowed` lets through.
void expectOneErrorLine(const PlayerRun& run, int status, const std::string& words,
                        bool foreignLinesAllowed = false)
{
    EXPECT_EQ(run.status, status);
    EXPECT_EQ(run.out, "");
    std::string report = run.err;
    if (foreignLinesAllowed && report.size() > 1) {
        size_t lineStart = report.rfind('\n', report.size() - 2);
        if (lineStart != std::string::npos) report = report.substr(lineStart + 1);
    }
    EXPECT_EQ(report.rfind("velophon: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << run.err;
    EXPECT_NE(report.find(words), std::string::npos) << "expected '" << words << "' in: " << run.err;
}

TEST_F(PlayerErrors, WrongUsageExitsWithTwo)
{
    const std::string stream = writeFile("ok.mp2", silentFrames({2, 8, 1, 0}, 20));
    struct Case {
        std::vector<std::string> arguments;
        const char* words;
    };
    const Case cases[] = {
        {{"bogus", stream}, "unknown command 'bogus'"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"play"}, "play needs a FILE"},
        {{"decode", stream, stream, "-o", "x.wav"}, "unexpected argument"},
        {{"play", stream, "-"}, "standard input ('-') can only be played alone"},
        {{"play", "--loop", "x", stream}, "--loop takes a whole number"},
        {{"play", "--replaygain", "loud", stream}, "--replaygain takes track or album"},
        {{"play", "--start", "1:75", stream}, "--start takes a time in seconds or as m:ss"},
        {{"decode", "--length", "-3", stream, "-o", "x.wav"}, "--length takes a time"},
        {{"decode", "--shuffle", stream, "-o", "x.wav"}, "option --shuffle does not apply to decode"},
        {{"play", "--frobnicate", stream}, "unknown option '--frobnicate'"},
        {{"play", "--channels", "both", stream}, "--channels takes stereo, left, right or mix"},
        {{"play", "--echo", "9", stream}, "--echo takes a whole number from 0 to 8"},
        {{"play", "--echo", "-1", stream}, "--echo takes"},
        {{"play", "--frames-per-buffer", "0", stream},
         "--frames-per-buffer takes a whole number from 1 to 8"},
        {{"play", "--volume", "101", stream}, "--volume takes a percentage from 0 to 100"},
        {{"play", "--volume", "5x", stream}, "--volume takes"},
        {{"play", "--eq", "1,,2", stream}, "--eq takes up to 32 gains"},
        {{"play", "--eq", "nan", stream}, "--eq takes"},
        {{"play", "--output", "speaker", stream}, "unknown output device 'speaker'"},
        {{"play", "--half-rate=yes", stream}, "--half-rate takes no value"},
        {{"play", stream, "--echo"}, "option --echo needs a value"},
        {{"decode", stream, "-o"}, "option -o needs a value"},
        {{"play", "-qx", stream}, "unknown option '-x'"},
        {{"play", "--quiet=yes", stream}, "option --quiet takes no value"},
        {{"info", "--", "--echo", stream}, "unexpected argument"},
        {{"info", "-q", stream}, "option --quiet does not apply to info"},
        {{"decode", stream}, "decode needs -o OUT"},
        {{"decode", "--volume", "50", stream, "-o", "x.wav"}, "option --volume does not apply to decode"},
        {{"decode", "--output", "null", stream, "-o", "x.wav"}, "option --output does not apply to decode"},
        {{"info", "--half-rate", stream}, "option --half-rate does not apply to info"},
        {{"decode", "--format", "s32", stream, "-o", "x.wav"}, "--format takes s16, s24 or f32, not 's32'"},
        {{"info", "--format", "s24", stream}, "option --format does not apply to info"},
        {{"info", "-"}, "info needs a file"},
        {{"bench", "-"}, "bench needs a file"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments) line += argument + " ";
        SCOPED_TRACE(line);
        expectOneErrorLine(runPlayer(c.arguments), 2, c.words);
    }
    PlayerRun bare = runPlayer({});
    EXPECT_EQ(bare.status, 2);
    EXPECT_NE(bare.err.find("usage: velophon [play]"), std::string::npos);
}

TEST_F(PlayerErrors, FailuresExitWithOne)
{
    const std::string stream = writeFile("ok.mp2", silentFrames({2, 8, 1, 0}, 20));
    const std::string text = writeFile("notes.txt", std::string(5000, 'x'));
    const std::string directory = path("folder");
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        std::string words;
        bool foreignLinesAllowed = false;
    };
    const Case cases[] = {
        {{"info", path("missing.mp3")}, "", "cannot open"},
        {{"play", "--quiet", path("missing.mp3")}, "", "No such file or directory"},
        {{"decode", path("missing.mp3"), "-o", path("x.wav")}, "", "cannot open"},
        {{"info", directory}, "", "is a directory"},
        {{"info", text}, "", "holds no MPEG audio frames"},
        {{"bench", text}, "", "holds no MPEG audio frames"},
        {{"decode", "-", "-o", path("x.wav")}, "", "standard input holds no MPEG audio frames"},
        {{"decode", "-", "-o", "-"}, std::string(3000, 'z'), "standard input holds no MPEG audio frames"},
        {{"decode", stream, "-o", path("no/such/folder/x.wav")}, "", "cannot create"},
        // ALSA's own messages are silenced: the player's line is all there is.
        {{"play", "--quiet", "--output", "alsa:velophon-no-such-device", stream},
         "",
         "cannot open the output device 'alsa:velophon-no-such-device'"},
        {{"play", "--quiet", "--output", "wav:" + path("no/such/folder/x.wav"), stream},
         "",
         "cannot open the output device 'wav:" + path("no/such/folder/x.wav") +
             "': its file cannot be created"},
        // Every write fails with "no space left": the decode must not claim success.
        {{"decode", stream, "-o", "/dev/full"}, "", "writing to '/dev/full' failed"},
        // Decoding onto the stream itself, by its name or through a link, would destroy it.
        {{"decode", stream, "-o", stream}, "", "is the input file"},
        {{"decode", stream, "-o", path("link.mp2")}, "", "is the input file"},
    };
    ASSERT_EQ(symlink(stream.c_str(), path("link.mp2").c_str()), 0);
    const std::string streamBytes = readFile(stream);
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments) line += argument + " ";
        SCOPED_TRACE(line);
        expectOneErrorLine(runPlayer(c.arguments, c.input), 1, c.words, c.foreignLinesAllowed);
    }
    // A failed decode leaves no output file behind it was not asked to create,
    // and the stream it refused to decode onto is intact.
    struct stat info;
    EXPECT_NE(stat(path("x.wav").c_str(), &info), 0);
    EXPECT_TRUE(readFile(stream) == streamBytes);
}

// The wav: device whose file stops growing mid-play (the player runs under a
// file size limit, as on a disk that fills): one line naming the device and
// why, exit 1, instead of a recording silently cut short.
TEST_F(PlayerErrors, DeviceFailingMidPlayEndsThePlayList)
{
    const std::string first = writeFile("first.mp2", silentFrames({2, 8, 0, 0}, 200));
    const std::string second = writeFile("second.mp2", silentFrames({2, 8, 0, 0}, 20));
    const std::string out = path("out.wav");
    constexpr rlim_t limitBytes = 64 * 1024;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < limitBytes)
        GTEST_SKIP() << "file size limit too low";
    // Inherited by the player: writes past the limit fail instead of raising the signal.
    rlimit limited = saved;
    limited.rlim_cur = limitBytes;
    auto* savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const PlayerRun run = runPlayer({"play", "--quiet", "--output", "wav:" + out, first, second});
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);

    expectOneErrorLine(run, 1, "the output device 'wav:" + out + "' failed: no room is left for its file");
    // What was written before the failure stays a readable WAVE file.
    const std::string bytes = readFile(out);
    EXPECT_LE(bytes.size(), limitBytes);
    const Wave wave = parseWave(bytes);
    EXPECT_EQ(wave.sampleRate, 44100);
    EXPECT_GT(wave.samples.size(), 0u);
}

}  // namespace
}  // namespace velophon::test
