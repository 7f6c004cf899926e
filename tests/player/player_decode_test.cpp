// SPDX-License-Identifier: MIT
// decode as a process: its WAVE files and raw PCM against the library's own
// decode in this process, and against each other where the relation is exact.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "player_fixture.h"
#include "player_process.h"

namespace velophon::test {
namespace {

struct SettingCase {
    const char* label;
    std::vector<std::string> options;
    DecodeSettings settings;
};

const std::vector<SettingCase> settingCases = {
    {"stereo", {}, {}},
    {"left", {"--channels", "left"}, {0, false, 0, 1}},
    {"right", {"--channels=right"}, {1, false, 0, 1}},
    {"mix", {"--channels", "mix"}, {3, false, 0, 1}},
    {"half rate", {"--half-rate"}, {2, true, 0, 1}},
    {"half rate, mix", {"--half-rate", "--channels", "mix"}, {3, true, 0, 1}},
    {"echo, frames per buffer", {"--echo", "2", "--frames-per-buffer", "3"}, {2, false, 2, 3}},
    {"precise", {"--precise"}, {2, false, 0, 1, true}},
    {"precise, mix, echo", {"--precise", "--channels", "mix", "--echo", "2"}, {3, false, 2, 1, true}},
    {"24-bit", {"--format", "s24"}, {2, false, 0, 1, false, 24}},
    {"float, half rate, echo", {"--format=f32", "--half-rate", "--echo", "1"}, {2, true, 1, 1, false, 32}},
    {"24-bit, right, frames per buffer",
     {"--format", "s24", "--channels", "right", "--frames-per-buffer", "6"},
     {1, false, 0, 6, true, 24}},
};

using PlayerDecode = PlayerTest;

std::vector<std::string> decodeArguments(const std::string& stream, const std::string& out,
                                         const std::vector<std::string>& options)
{
    std::vector<std::string> arguments = {"decode", "--quiet"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {stream, "-o", out});
    return arguments;
}

TEST_F(PlayerDecode, WaveFileEqualsTheLibrarysDecodeForEachLayerAndSetting)
{
    for (const char* name : {"l1-fl6", "l2-fl10", "l3-sin1k0db", "l2-fl13"}) {
        std::string stream = conformanceStream(name);
        if (stream.empty()) GTEST_SKIP() << "conformance stream " << name << " is absent";
        for (const SettingCase& setting : settingCases) {
            SCOPED_TRACE(std::string(name) + ", " + setting.label);
            const std::string out = path("player.wav");
            PlayerRun run = runPlayer(decodeArguments(stream, out, setting.options));
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            const std::string played = readFile(out);
            const std::string expected = libraryDecode(stream, setting.settings);
            ASSERT_GT(expected.size(), 44u + 10000u);
            EXPECT_TRUE(played == expected)
                << "player wrote " << played.size() << " bytes, library " << expected.size();
        }
    }
}

// The usual forms of a command line mean the same: "=value" or the next
// argument, abbreviations, bundled short options, a value attached to -o,
// operands anywhere, and "--" before the operands.
TEST_F(PlayerDecode, CommandLineFormsDecodeAlike)
{
    const std::string stream = conformanceStream("l2-fl10");
    if (stream.empty()) GTEST_SKIP() << "conformance stream l2-fl10 is absent";
    const std::string out = path("forms.wav");
    const std::string expected = libraryDecode(stream, {3, false, 2, 1});
    const std::vector<std::vector<std::string>> forms = {
        {"decode", "--quiet", "--echo", "2", "--channels", "mix", stream, "-o", out},
        {"decode", "-q", "--echo=2", "--channels=mix", stream, "-o", out},
        {"decode", stream, "--echo", "2", "-qo", out, "--channels", "mix"},
        {"decode", "--ech=2", "--chan", "mix", "-q", "-o" + out, stream},
        {"decode", "-qvo", out, "--echo", "2", "--channels", "mix", "--", stream},
    };
    for (const std::vector<std::string>& form : forms) {
        std::string line;
        for (const std::string& argument : form) line += argument + " ";
        SCOPED_TRACE(line);
        std::remove(out.c_str());
        PlayerRun run = runPlayer(form);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(readFile(out) == expected);
    }
}

// An existing output is written over in place and cut to the new length:
// nothing of a longer old file remains.
TEST_F(PlayerDecode, ExistingLongerOutputIsReplacedExactly)
{
    const std::string stream = conformanceStream("l2-fl10");
    if (stream.empty()) GTEST_SKIP() << "conformance stream l2-fl10 is absent";
    const std::string expected = libraryDecode(stream, {});
    const std::string out = writeFile("old.wav", std::string(expected.size() * 3, '\x5a'));
    PlayerRun run = runPlayer(decodeArguments(stream, out, {}));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string written = readFile(out);
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
}

TEST_F(PlayerDecode, LeftAndRightAreTheChannelsOfTheStereoDecodeForLayersIAndII)
{
    // Streams whose two channels differ in most samples.
    for (const char* name : {"l1-fl6", "l2-fl14"}) {
        std::string stream = conformanceStream(name);
        if (stream.empty()) GTEST_SKIP() << "conformance stream " << name << " is absent";
        SCOPED_TRACE(name);
        ASSERT_EQ(runPlayer(decodeArguments(stream, path("stereo.wav"), {})).status, 0);
        ASSERT_EQ(runPlayer(decodeArguments(stream, path("left.wav"), {"--channels", "left"})).status, 0);
        ASSERT_EQ(runPlayer(decodeArguments(stream, path("right.wav"), {"--channels", "right"})).status, 0);
        Wave stereo = parseWave(readFile(path("stereo.wav")));
        Wave left = parseWave(readFile(path("left.wav")));
        Wave right = parseWave(readFile(path("right.wav")));
        ASSERT_EQ(stereo.channels, 2);
        ASSERT_EQ(left.channels, 1);
        ASSERT_EQ(right.channels, 1);
        EXPECT_EQ(left.sampleRate, stereo.sampleRate);
        std::vector<int16_t> stereoLeft, stereoRight;
        for (size_t i = 0; i + 1 < stereo.samples.size(); i += 2) {
            stereoLeft.push_back(stereo.samples[i]);
            stereoRight.push_back(stereo.samples[i + 1]);
        }
        EXPECT_TRUE(left.samples == stereoLeft);
        EXPECT_TRUE(right.samples == stereoRight);
        EXPECT_FALSE(stereoLeft == stereoRight) << "the stream should have two different channels";
    }
}

TEST_F(PlayerDecode, RawOutputAndStandardInputGiveTheSameSamplesAsTheFile)
{
    std::string stream = conformanceStream("l3-hecommon");
    if (stream.empty()) GTEST_SKIP() << "conformance stream l3-hecommon is absent";
    ASSERT_EQ(runPlayer(decodeArguments(stream, path("file.wav"), {})).status, 0);
    const std::string wave = readFile(path("file.wav"));
    const std::string bytes = readFile(stream);

    PlayerRun raw = runPlayer(decodeArguments(stream, "-", {}));
    ASSERT_EQ(raw.status, 0) << raw.err;
    EXPECT_TRUE(raw.out == wave.substr(44)) << "raw output " << raw.out.size() << " bytes";

    PlayerRun piped = runPlayer(decodeArguments("-", path("piped.wav"), {}), bytes);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(readFile(path("piped.wav")) == wave);

    PlayerRun pipedRaw = runPlayer(decodeArguments("-", "-", {}), bytes);
    ASSERT_EQ(pipedRaw.status, 0) << pipedRaw.err;
    EXPECT_TRUE(pipedRaw.out == wave.substr(44));

    // The null device keeps no position: decoding into it is no failure.
    PlayerRun discarded = runPlayer(decodeArguments(stream, "/dev/null", {}));
    EXPECT_EQ(discarded.status, 0) << discarded.err;
}

TEST_F(PlayerDecode, FifoAndDevStdinAreReadAsStreams)
{
    // A tagged system stream: the probe of a path that cannot seek must not need the bytes twice.
    std::string stream = conformanceStream("l2-fl13");
    if (stream.empty()) GTEST_SKIP() << "conformance stream l2-fl13 is absent";
    const std::string muxed = writeFile("muxed.mpg", systemStreamOf(readFile(stream)));
    ASSERT_EQ(runPlayer(decodeArguments(muxed, path("file.wav"), {})).status, 0);
    const std::string wave = readFile(path("file.wav"));
    const std::string bytes = readFile(muxed);

    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The writer opens the FIFO whenever it gets there, before or after the player.
    std::thread writer([&] {
        const int fd = open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        for (size_t at = 0; at < bytes.size();) {
            const ssize_t n = write(fd, bytes.data() + at, std::min<size_t>(1000, bytes.size() - at));
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        close(fd);
    });
    PlayerRun fromFifo = runPlayer(decodeArguments(fifo, path("fifo.wav"), {}));
    writer.join();
    ASSERT_EQ(fromFifo.status, 0) << fromFifo.err;
    EXPECT_TRUE(readFile(path("fifo.wav")) == wave);

    PlayerRun fromStdin = runPlayer(decodeArguments("/dev/stdin", path("stdin.wav"), {}), bytes);
    ASSERT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_TRUE(readFile(path("stdin.wav")) == wave);
}

TEST_F(PlayerDecode, EqualiserGainsAreAppliedAndZeroDecibelsChangeNothing)
{
    std::string stream = conformanceStream("l2-fl10");
    if (stream.empty()) GTEST_SKIP() << "conformance stream l2-fl10 is absent";
    ASSERT_EQ(runPlayer(decodeArguments(stream, path("plain.wav"), {})).status, 0);
    ASSERT_EQ(runPlayer(decodeArguments(stream, path("zero.wav"), {"--eq", "0,0,0.0,-0"})).status, 0);
    std::string cutAll = "-96";
    for (int band = 1; band < 32; ++band) cutAll += ",-96";
    ASSERT_EQ(runPlayer(decodeArguments(stream, path("cut.wav"), {"--eq", cutAll})).status, 0);
    ASSERT_EQ(runPlayer(decodeArguments(stream, path("low.wav"), {"--eq=-12"})).status, 0);

    const std::string plain = readFile(path("plain.wav"));
    EXPECT_TRUE(readFile(path("zero.wav")) == plain);
    auto peak = [](const Wave& wave) {
        int largest = 0;
        for (int16_t value : wave.samples) largest = std::max(largest, std::abs(static_cast<int>(value)));
        return largest;
    };
    Wave plainWave = parseWave(plain);
    Wave cut = parseWave(readFile(path("cut.wav")));
    EXPECT_GT(peak(plainWave), 1000);
    EXPECT_LE(peak(cut), 2) << "every subband at -96 dB leaves no more than rounding";
    EXPECT_EQ(cut.samples.size(), plainWave.samples.size());
    // Only subband 0 is cut: the rest of the spectrum stays.
    Wave low = parseWave(readFile(path("low.wav")));
    EXPECT_NE(low.samples, plainWave.samples);
    EXPECT_GT(peak(low), 100);
}

}  // namespace
}  // namespace velophon::test

namespace velophon::test {
namespace {

uint32_t little32At(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
    return value;
}

// --start and --length keep exactly the sample frames from start for length,
// to a file and to a pipe alike, and --length in play as well.
TEST_F(PlayerDecode, StartAndLengthKeepThatPartOfTheDecode)
{
    const std::string stream = conformanceStream("l2-fl10");
    if (stream.empty()) GTEST_SKIP() << "conformance stream l2-fl10 is absent";
    const Wave full = parseWave(libraryDecode(stream, {}));
    ASSERT_GT(full.samples.size(), 0u);
    const size_t rate = static_cast<size_t>(full.sampleRate);
    const size_t channels = static_cast<size_t>(full.channels);
    struct Case {
        std::vector<std::string> options;
        size_t firstFrame;
        size_t frames;
    };
    const size_t all = full.samples.size() / channels;
    const Case cases[] = {
        {{"--start", "0.5"}, rate / 2, all - rate / 2},
        {{"--length=0:00.25"}, 0, rate / 4},
        {{"--start", "0.1", "--length", "0.2"}, rate / 10, rate / 5},
        {{"--length", "1:00"}, 0, all},  // longer than the stream
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options.back());
        PlayerRun run = runPlayer(decodeArguments(stream, path("part.wav"), c.options));
        ASSERT_EQ(run.status, 0) << run.err;
        const Wave part = parseWave(readFile(path("part.wav")));
        const std::vector<int16_t> expected(
            full.samples.begin() + static_cast<long>(c.firstFrame * channels),
            full.samples.begin() + static_cast<long>((c.firstFrame + c.frames) * channels));
        EXPECT_TRUE(part.samples == expected)
            << part.samples.size() << " values, expected " << expected.size();
        PlayerRun piped = runPlayer(decodeArguments(stream, "-", c.options));
        EXPECT_TRUE(pcmOf(piped.out) == expected);
        // play stops at --length to the sample too, on a device that takes
        // buffers as fast as they come. (Its --start lands on a frame of a
        // stream without an encoder tag, so only the lengths from 0 compare.)
        if (c.firstFrame != 0) continue;
        std::vector<std::string> play = {"play", "--quiet", "--output", "wav:" + path("played.wav")};
        play.insert(play.end(), c.options.begin(), c.options.end());
        play.push_back(stream);
        PlayerRun played = runPlayer(play);
        ASSERT_EQ(played.status, 0) << played.err;
        EXPECT_TRUE(parseWave(readFile(path("played.wav"))).samples == expected)
            << parseWave(readFile(path("played.wav"))).samples.size() << " values played, expected "
            << expected.size();
    }
    PlayerRun late = runPlayer(decodeArguments(stream, path("part.wav"), {"--start", "10:00"}));
    EXPECT_EQ(late.status, 1);
    EXPECT_NE(late.err.find("ends before 10:00"), std::string::npos) << late.err;
}

// --gain scales the whole output: -6.02 dB halves every value (to within the
// rounding of the fixed-point synthesis, a few steps), 0 dB changes nothing.
TEST_F(PlayerDecode, GainScalesTheOutput)
{
    const std::string stream = conformanceStream("l2-fl10");
    if (stream.empty()) GTEST_SKIP() << "conformance stream l2-fl10 is absent";
    const Wave plain = parseWave(libraryDecode(stream, {}));
    PlayerRun unity = runPlayer(decodeArguments(stream, path("gain.wav"), {"--gain", "0"}));
    ASSERT_EQ(unity.status, 0) << unity.err;
    EXPECT_TRUE(parseWave(readFile(path("gain.wav"))).samples == plain.samples);
    PlayerRun half = runPlayer(decodeArguments(stream, path("gain.wav"), {"--gain=-6.0206"}));
    ASSERT_EQ(half.status, 0) << half.err;
    const Wave halved = parseWave(readFile(path("gain.wav")));
    ASSERT_EQ(halved.samples.size(), plain.samples.size());
    int worst = 0;
    double squares = 0.0;
    for (size_t i = 0; i < plain.samples.size(); ++i) {
        const int difference = 2 * halved.samples[i] - plain.samples[i];
        worst = std::max(worst, std::abs(difference));
        squares += static_cast<double>(difference) * difference;
    }
    EXPECT_LE(worst, 16);
    EXPECT_LT(std::sqrt(squares / static_cast<double>(plain.samples.size())), 4.0);
}

// A WAVE file written into a pipe cannot be patched at its end: its header
// says "size unknown" (as common tools write it) and the whole decode follows.
TEST_F(PlayerDecode, WaveFileIntoAPipeSaysItsSizesAreUnknown)
{
    const std::string stream = conformanceStream("l2-fl10");
    if (stream.empty()) GTEST_SKIP() << "conformance stream l2-fl10 is absent";
    const std::string expected = libraryDecode(stream, {});
    PlayerRun run = runPlayer({"decode", stream, "-o", "/dev/stdout"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.out.size(), expected.size());
    EXPECT_EQ(little32At(run.out, 4), 0xFFFFFFFFu);
    EXPECT_EQ(little32At(run.out, 40), 0xFFFFFFFFu);
    EXPECT_TRUE(run.out.substr(44) == expected.substr(44));
    EXPECT_TRUE(run.out.substr(8, 32) == expected.substr(8, 32)) << "the format as in a file";
}

// Frames of a kind the decoder does not decode are skipped: the player says
// so in one line and keeps exit 0, as the others were decoded; the lower-rate
// stream's WAVE file has its rate and channels.
TEST_F(PlayerDecode, SkippedFramesAreReportedInOneLine)
{
    std::string bytes = readFile(std::string(VELOPHON_SOURCE_DIR) + "/tests/data/l2-22050-stereo-cbr.mp2");
    ASSERT_FALSE(bytes.empty());
    // Frames of 626 bytes and a padding byte; the tenth gets the forbidden bit-rate index.
    size_t at = 0;
    for (int frame = 0; frame < 9; ++frame) at += 626 + (static_cast<uint8_t>(bytes[at + 2]) >> 1 & 1);
    bytes[at + 2] = static_cast<char>(bytes[at + 2] | 0xF0);
    const std::string stream = writeFile("skipped.mp2", bytes);
    PlayerRun run = runPlayer({"decode", stream, "-o", path("out.wav")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "velophon: '" + stream + "' holds frames that velophon cannot decode: they were skipped\n");
    const Wave wave = parseWave(readFile(path("out.wav")));
    EXPECT_EQ(wave.sampleRate, 22050);
    EXPECT_EQ(wave.channels, 2);
    EXPECT_EQ(wave.samples.size(), 28u * 2304);
}

}  // namespace
}  // namespace velophon::test
