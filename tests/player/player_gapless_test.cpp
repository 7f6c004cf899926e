// SPDX-License-Identifier: MIT
// Gapless in the player: on by default for decode and play, off with
// --no-gapless (every audio frame, as the exports' default gives them), and
// info tells the encoder's delay and padding and the encoded length.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "player_fixture.h"
#include "player_process.h"
#include "support/decode_harness.h"
#include "support/test_files.h"

namespace velophon::test {
namespace {

using PlayerGapless = PlayerTest;

std::string gaplessFixture(const char* name)
{
    return std::string(VELOPHON_SOURCE_DIR) + "/tests/data/gapless/" + name;
}

std::vector<int16_t> libraryPcm(const std::string& stream, bool gapless)
{
    DecodeOptions options;
    options.gapless = gapless;
    return decodeStream(test::readFile(stream), options).pcm;
}

TEST_F(PlayerGapless, DecodeAndPlayGiveTheEncodedSamplesUnlessTurnedOff)
{
    const std::string stream = gaplessFixture("44100-2-cbr-44100.mp3");
    const std::string out = path("out.wav");
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool gapless;
    };
    const Case cases[] = {
        {"decode", {"decode", "-q", stream, "-o", out}, true},
        {"decode --no-gapless", {"decode", "-q", "--no-gapless", stream, "-o", out}, false},
        {"play", {"play", "-q", "--output", "wav:" + out, stream}, true},
        {"play --no-gapless", {"play", "-q", "--no-gapless", "--output", "wav:" + out, stream}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerRun run = runPlayer(c.arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const Wave wave = parseWave(readFile(out));
        EXPECT_EQ(wave.samples.size(), c.gapless ? 88200u : 40u * 2304);
        EXPECT_TRUE(wave.samples == libraryPcm(stream, c.gapless));
    }
}

TEST_F(PlayerGapless, InfoTellsTheEncoderDelayPaddingAndLength)
{
    PlayerRun run = runPlayer({"info", gaplessFixture("32000-1-cbr-10001.mp3")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> values;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(": ");
        if (colon != std::string::npos) values[line.substr(0, colon)] = line.substr(colon + 2);
    }
    EXPECT_EQ(values["encoder delay"], "576 samples");
    EXPECT_EQ(values["length"], "10001 samples");
    // 10001 samples and the delay fill 10 frames: the padding is the rest.
    EXPECT_EQ(values["encoder padding"], std::to_string(10 * 1152 - 10001 - 576) + " samples");

    // A stream without the tag has no such lines.
    const std::string plain = writeFile("plain.mp3", silentFrames({3, 9, 0, 0}, 20));
    run = runPlayer({"info", plain});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("encoder"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("length"), std::string::npos) << run.out;

    EXPECT_EQ(runPlayer({"info", "--no-gapless", plain}).status, 2);
}

// Two gapless files one after the other in one stream (joined as by cat,
// from a file or through a pipe) play without a gap or a click: what reaches
// the wav: device is the two trimmed decodes joined.
TEST_F(PlayerGapless, JoinedFilesPlayAsTheirTrimmedDecodesJoined)
{
    const std::string first = gaplessFixture("44100-2-cbr-44100.mp3");
    const std::string second = gaplessFixture("44100-2-vbr-44100.mp3");
    const std::string joined = writeFile("joined.mp3", readFile(first) + readFile(second));
    std::vector<int16_t> expected = libraryPcm(first, true);
    const std::vector<int16_t> after = libraryPcm(second, true);
    expected.insert(expected.end(), after.begin(), after.end());

    const std::string out = path("played.wav");
    for (bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "standard input" : "file");
        std::remove(out.c_str());
        PlayerRun run = pipe ? runPlayer({"play", "-q", "--output", "wav:" + out, "-"}, readFile(joined))
                             : runPlayer({"play", "-q", "--output", "wav:" + out, joined});
        ASSERT_EQ(run.status, 0) << run.err;
        const Wave wave = parseWave(readFile(out));
        ASSERT_EQ(wave.samples.size(), expected.size());
        EXPECT_TRUE(wave.samples == expected);
    }
}

// A play list of gapless files of one format: each file's frames follow the
// last one's in the same input and output, so what reaches the wav: device
// is the trimmed decodes one after the other, every file once, in order.
// A file of another format in the list is played after the device has
// drained, as before.
TEST_F(PlayerGapless, APlayListOfOneFormatPlaysAsTheTrimmedDecodesJoined)
{
    const std::string first = gaplessFixture("44100-2-cbr-44100.mp3");
    const std::string second = gaplessFixture("44100-2-vbr-44100.mp3");
    const std::string other = gaplessFixture("48000-2-cbr-1152.mp3");
    const std::string out = path("played.wav");
    struct Case {
        const char* what;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"one format", {first, second, first}},
        {"a second format in between", {first, other, second}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int16_t> expected;
        for (const std::string& file : c.files) {
            const std::vector<int16_t> decoded = libraryPcm(file, true);
            expected.insert(expected.end(), decoded.begin(), decoded.end());
        }
        std::remove(out.c_str());
        std::vector<std::string> arguments = {"play", "-q", "--output", "wav:" + out};
        arguments.insert(arguments.end(), c.files.begin(), c.files.end());
        PlayerRun run = runPlayer(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        if (c.files[1] == other) {
            // The wav: device starts a new file for a new format: it holds the last one.
            const std::vector<int16_t> last = libraryPcm(second, true);
            EXPECT_TRUE(parseWave(readFile(out)).samples == last);
            continue;
        }
        const Wave wave = parseWave(readFile(out));
        ASSERT_EQ(wave.samples.size(), expected.size());
        EXPECT_TRUE(wave.samples == expected);
    }
}

// --start lands on the sample: 0.5 s into the trimmed stream is sample
// 22050, and from there the output is the whole trimmed decode's.
TEST_F(PlayerGapless, StartLandsOnTheSample)
{
    const std::string stream = gaplessFixture("44100-2-cbr-44100.mp3");
    const std::vector<int16_t> whole = libraryPcm(stream, true);
    const std::vector<int16_t> expected(whole.begin() + 22050 * 2, whole.end());
    const std::string out = path("out.wav");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"decode", "-q", "--start", "0.5", stream, "-o", out},
          std::vector<std::string>{"play", "-q", "--start", "0.5", "--output", "wav:" + out, stream}}) {
        SCOPED_TRACE(arguments[0]);
        std::remove(out.c_str());
        PlayerRun run = runPlayer(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const Wave wave = parseWave(readFile(out));
        ASSERT_EQ(wave.samples.size(), expected.size());
        EXPECT_TRUE(wave.samples == expected);
    }
}

}  // namespace
}  // namespace velophon::test
