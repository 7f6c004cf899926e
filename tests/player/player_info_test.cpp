// SPDX-License-Identifier: MIT
// info, help and version as a process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

#include "player_fixture.h"
#include "player_process.h"

namespace velophon::test {
namespace {

using PlayerInfo = PlayerTest;

std::map<std::string, std::string> keyValues(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        size_t colon = line.find(": ");
        EXPECT_NE(colon, std::string::npos) << "not a 'key: value' line: " << line;
        if (colon != std::string::npos) values[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return values;
}

// Milliseconds in the duration line "m:ss (N ms)".
long durationMs(const std::string& value)
{
    size_t open = value.find('(');
    return open == std::string::npos ? -1 : std::atol(value.c_str() + open + 1);
}

TEST_F(PlayerInfo, PrintsTheParametersOfTheFirstFrame)
{
    struct Case {
        FrameKind shape;
        bool systemStream;
        const char *layer, *rate, *mode, *channels, *bitRate;
        long expectedMs, toleranceMs;
    };
    // 50 frames each; at 48 and 32 kHz these frame lengths are whole, so the duration is exact.
    const Case cases[] = {
        {{1, 14, 1, 0}, false, "I", "48000 Hz", "stereo", "2", "448 kbit/s", 50 * 384 * 1000 / 48000, 1},
        {{2, 8, 1, 3},
         false,
         "II",
         "48000 Hz",
         "single channel",
         "1",
         "128 kbit/s",
         50 * 1152 * 1000 / 48000,
         1},
        {{3, 5, 2, 1},
         false,
         "III",
         "32000 Hz",
         "joint stereo",
         "2",
         "64 kbit/s",
         50 * 1152 * 1000 / 32000,
         1},
        {{2, 10, 0, 2},
         false,
         "II",
         "44100 Hz",
         "dual channel",
         "2",
         "192 kbit/s",
         50 * 1152 * 1000 / 44100,
         27},
        {{2, 8, 1, 0}, true, "II", "48000 Hz", "stereo", "2", "128 kbit/s", 50 * 1152 * 1000 / 48000, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Layer ") + c.layer + ", " + c.rate + ", " + c.mode +
                     (c.systemStream ? ", system stream" : ""));
        std::string audio = silentFrames(c.shape, 50);
        std::string file = writeFile("stream.mpg", c.systemStream ? systemStreamOf(audio) : audio);
        PlayerRun run = runPlayer({"info", file});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        auto values = keyValues(run.out);
        EXPECT_EQ(values["file"], file);
        EXPECT_EQ(values["layer"], c.layer);
        EXPECT_EQ(values["sampling rate"], c.rate);
        EXPECT_EQ(values["mode"], c.mode);
        EXPECT_EQ(values["channels"], c.channels);
        EXPECT_EQ(values["bit rate"], c.bitRate);
        EXPECT_LE(std::abs(durationMs(values["duration"]) - c.expectedMs), c.toleranceMs)
            << values["duration"];
        EXPECT_EQ(values["system stream"], c.systemStream ? "yes" : "no");
    }
}

TEST_F(PlayerInfo, HelpListsEveryCommandAndOptionAndVersionNamesTheRelease)
{
    PlayerRun help = runPlayer({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* word :
         {"play] [options] FILE|DIRECTORY|PLAYLIST... | -", "decode [options] FILE|- -o OUT", "info FILE",
          "bench [options] FILE", "--output DEVICE", "alsa[:NAME] | null | null:fast | wav:PATH",
          "--channels", "stereo | left | right | mix", "--half-rate", "--eq DB[,DB...]", "--echo UNITS",
          "--frames-per-buffer N", "--volume PERCENT", "--quiet", "-o OUT", "--start TIME", "--length TIME",
          "--shuffle", "--loop N"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
    // Help anywhere on a command's line wins over what is wrong with the rest.
    EXPECT_EQ(runPlayer({"play", "--echo", "99", "--help"}).out, help.out);

    PlayerRun version = runPlayer({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("velophon ") + VELOPHON_VERSION_TEXT + "\n");
}

}  // namespace
}  // namespace velophon::test

namespace velophon::test {
namespace {

// The version, layer and rate of streams at the lower rates and in free
// format, with their durations from the frames in the file.
TEST_F(PlayerInfo, ShowsTheVersionAndTheLowerRates)
{
    const struct Case {
        const char* file;
        const char* format;
        const char* bitRate;
        int64_t durationMs;
    } cases[] = {
        {"l3-22050-stereo-cbr.mp3", "MPEG-2 Layer III, 22050 Hz", "64 kbit/s", 60 * 576 * 1000 / 22050},
        {"l3-8000-mono-cbr.mp3", "MPEG-2.5 Layer III, 8000 Hz", "8 kbit/s", 23 * 576 * 1000 / 8000},
        {"l2-16000-stereo-cbr.mp2", "MPEG-2 Layer II, 16000 Hz", "64 kbit/s", 21 * 1152 * 1000 / 16000},
        {"l3-free-44100-200k.mp3", "MPEG-1 Layer III, 44100 Hz", "free format", 59 * 1152 * 1000 / 44100},
        {"l2-free-24000-100k.mp2", "MPEG-2 Layer II, 24000 Hz", "free format", 32 * 1152 * 1000 / 24000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PlayerRun run = runPlayer({"info", std::string(VELOPHON_SOURCE_DIR) + "/tests/data/" + c.file});
        ASSERT_EQ(run.status, 0) << run.err;
        auto values = keyValues(run.out);
        EXPECT_EQ(values["format"], c.format);
        EXPECT_EQ(values["bit rate"], c.bitRate);
        EXPECT_LE(std::abs(durationMs(values["duration"]) - c.durationMs), 1) << values["duration"];
    }
}

}  // namespace
}  // namespace velophon::test

namespace velophon::test {
namespace {

// An ID3v2.3 tag with Latin-1 text frames: title, artist, and a picture.
std::string id3Tag()
{
    auto frame = [](const std::string& id, const std::string& body) {
        const size_t n = body.size();
        return id + std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n), 0, 0} + body;
    };
    const std::string frames = frame("TIT2", std::string(1, '\0') + "Song") +
                               frame("TPE1", std::string(1, '\0') + "The Artist") +
                               frame("APIC", std::string("\0image/png\0\3\0\x89", 14));
    const size_t n = frames.size();
    return std::string("ID3\3\0\0", 6) +
           std::string{char(n >> 21 & 0x7F), char(n >> 14 & 0x7F), char(n >> 7 & 0x7F), char(n & 0x7F)} +
           frames;
}

// --replaygain track applies the tag's gain as --gain would.
TEST_F(PlayerInfo, ReplayGainOfTheTagsIsApplied)
{
    const std::string body =
        std::string(1, '\0') + "REPLAYGAIN_TRACK_GAIN" + std::string(1, '\0') + "-6.0206 dB";
    const size_t n = body.size();
    const std::string frame = "TXXX" + std::string{char(0), char(0), char(0), char(n), 0, 0} + body;
    const std::string tag = std::string("ID3\3\0\0\0\0\0", 9) + char(frame.size()) + frame;
    const std::string stream = conformanceStream("l2-fl10");
    if (stream.empty()) GTEST_SKIP() << "conformance stream l2-fl10 is absent";
    const std::string tagged = writeFile("gain.mp2", tag + readFile(stream));
    PlayerRun replay = runPlayer({"decode", "--replaygain", "track", tagged, "-o", path("replay.wav")});
    ASSERT_EQ(replay.status, 0) << replay.err;
    PlayerRun gain = runPlayer({"decode", "--gain=-6.0206", stream, "-o", path("gain.wav")});
    ASSERT_EQ(gain.status, 0) << gain.err;
    EXPECT_TRUE(readFile(path("replay.wav")) == readFile(path("gain.wav")));
    PlayerRun plain = runPlayer({"decode", stream, "-o", path("plain.wav")});
    EXPECT_FALSE(readFile(path("plain.wav")) == readFile(path("gain.wav")));
}

// Without text tags, the first frame's encoder tag gives the track's gain
// (+0.8 dB in this fixture).
TEST_F(PlayerInfo, ReplayGainOfTheEncoderTagIsApplied)
{
    const std::string stream = std::string(VELOPHON_SOURCE_DIR) + "/tests/data/gapless/44100-2-cbr-44100.mp3";
    PlayerRun replay = runPlayer({"decode", "--replaygain", "track", stream, "-o", path("replay.wav")});
    ASSERT_EQ(replay.status, 0) << replay.err;
    PlayerRun gain = runPlayer({"decode", "--gain=0.8", stream, "-o", path("gain.wav")});
    ASSERT_EQ(gain.status, 0) << gain.err;
    EXPECT_TRUE(readFile(path("replay.wav")) == readFile(path("gain.wav")));
    PlayerRun plain = runPlayer({"decode", stream, "-o", path("plain.wav")});
    EXPECT_FALSE(readFile(path("plain.wav")) == readFile(path("gain.wav")));
}

// A variable bit rate is said to be one and given as the file's average:
// its bytes over its duration (within rounding, the header frame and the
// samples gapless playback trims).
TEST_F(PlayerInfo, VariableBitRateIsGivenAsTheAverage)
{
    const std::string folder = std::string(VELOPHON_SOURCE_DIR) + "/tests/data/timing/";
    for (const char* name : {"l3-vbr-xing.mp3", "l3-vbr-no-header.mp3", "l2-vbr.mp2"}) {
        const std::string stream = folder + name;
        PlayerRun info = runPlayer({"info", stream});
        ASSERT_EQ(info.status, 0) << info.err;
        const size_t rate = info.out.find("\nbit rate: variable, ");
        const size_t duration = info.out.find(" (", info.out.find("\nduration: "));
        ASSERT_NE(rate, std::string::npos) << name << ":\n" << info.out;
        ASSERT_NE(duration, std::string::npos) << name << ":\n" << info.out;
        const double kbps = std::atof(info.out.c_str() + rate + std::string("\nbit rate: variable, ").size());
        const double ms = std::atof(info.out.c_str() + duration + 2);
        const double expected = static_cast<double>(readFile(stream).size()) * 8 / ms;
        EXPECT_NEAR(kbps, expected, 2.0) << name << ":\n" << info.out;
    }
    PlayerRun constant = runPlayer({"info", folder + "l3-cbr-info.mp3"});
    EXPECT_NE(constant.out.find("\nbit rate: 112 kbit/s\n"), std::string::npos) << constant.out;
}

// With gapless on, the duration is that of the encoded samples alone (132300
// at 44.1 kHz); without it, that of every frame.
TEST_F(PlayerInfo, DurationIsThatOfTheOutput)
{
    const std::string stream = std::string(VELOPHON_SOURCE_DIR) + "/tests/data/timing/l3-vbr-xing.mp3";
    PlayerRun info = runPlayer({"info", stream});
    EXPECT_NE(info.out.find("\nlength: 132300 samples\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\nduration: 0:03 (3000 ms)\n"), std::string::npos) << info.out;
}

TEST_F(PlayerInfo, TagsAreShownByInfoAndOnTheProgressLine)
{
    const std::string stream = writeFile("tagged.mp2", id3Tag() + silentFrames({2, 8, 1, 0}, 420));
    PlayerRun info = runPlayer({"info", stream});
    EXPECT_EQ(info.status, 0) << info.err;
    for (const char* line :
         {"\ntitle: Song\n", "\nartist: The Artist\n", "\npicture: attached\n", "\nbit rate: 128 kbit/s\n"})
        EXPECT_NE(info.out.find(line), std::string::npos) << line << " in:\n" << info.out;
    TerminalPlayer player({"play", "--output", "null", stream});
    EXPECT_TRUE(player.waitForOutput("The Artist \u2013 Song  128 kbit/s")) << player.output();
    player.type("q");
    EXPECT_EQ(player.wait(), 0);
}

}  // namespace
}  // namespace velophon::test

namespace velophon::test {
namespace {

// A stream read as it comes (a FIFO) has no file around its frames to ask:
// its encoder tag, length and duration are unknown, never zero.
TEST_F(PlayerInfo, AStreamReadAsItComesGivesNoEncoderTagOrLength)
{
    const std::string bytes =
        readFile(std::string(VELOPHON_SOURCE_DIR) + "/tests/data/timing/l3-vbr-xing.mp3");
    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // One write into the empty pipe, which holds the whole file: the writer
    // is done before info, having read the first frames, closes its end.
    std::thread writer([&] {
        const int fd = open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
    });
    PlayerRun run = runPlayer({"info", fifo});
    writer.join();
    ASSERT_EQ(run.status, 0) << run.err;
    auto values = keyValues(run.out);
    EXPECT_EQ(values["mode"], "joint stereo");
    EXPECT_EQ(values["duration"], "unknown");
    for (const char* key : {"encoder delay", "encoder padding", "length"})
        EXPECT_EQ(values.count(key), 0u) << key << " in:\n" << run.out;
}

}  // namespace
}  // namespace velophon::test
