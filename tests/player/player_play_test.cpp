// SPDX-License-Identifier: MIT
// play and bench as processes: what reaches the wav: device, standard input
// as the stream, and the benchmark's report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "player_fixture.h"
#include "player_process.h"

namespace velophon::test {
namespace {

using PlayerPlay = PlayerTest;

// Runs the player as a child process with runPlayer and checks what it leaves behind: files in the
// fixture's path() folder, its output streams and its exit status. Most comparisons take decode's
// file as the reference and hold the wav: device's file from play against it, so they need no
// stored samples. Tests built on conformance streams skip when conformanceStream() returns an
// empty name; the others make their own input with silentFrames().
TEST_F(PlayerPlay, WaveDeviceReceivesWhatDecodeWrites)
{
    struct Case {
        const char* stream;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"l1-fl6", {}},
        {"l2-fl10", {"--channels", "left"}},
        {"l3-sin1k0db", {"--channels", "mix", "--frames-per-buffer", "8"}},
        {"l3-hecommon", {"--half-rate"}},
    };
    // The options go to both commands, so the two files must match whatever an option does to the
    // samples.
    for (const Case& c : cases) {
        std::string stream = conformanceStream(c.stream);
        if (stream.empty()) GTEST_SKIP() << "conformance stream " << c.stream << " is absent";
        SCOPED_TRACE(c.stream);
        std::vector<std::string> decode = {"decode", "--quiet"};
        decode.insert(decode.end(), c.options.begin(), c.options.end());
        decode.insert(decode.end(), {stream, "-o", path("decoded.wav")});
        // Both output names are reused in each case, so a failed run has to stop the test here:
        // going on would compare files left by the case before.
        ASSERT_EQ(runPlayer(decode).status, 0);

        std::vector<std::string> play = {"play", "--quiet", "--output", "wav:" + path("played.wav")};
        play.insert(play.end(), c.options.begin(), c.options.end());
        play.push_back(stream);
        PlayerRun run = runPlayer(play);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        Wave decoded = parseWave(readFile(path("decoded.wav")));
        Wave played = parseWave(readFile(path("played.wav")));
        EXPECT_EQ(played.channels, decoded.channels);
        EXPECT_EQ(played.sampleRate, decoded.sampleRate);
        // Sizes are compared on their own so that a length mismatch reports both numbers; the next
        // check only tells equal from different.
        EXPECT_EQ(played.samples.size(), decoded.samples.size());
        EXPECT_TRUE(played.samples == decoded.samples);
    }
}

// 24-bit and float play as they decode: the wav: device's data (after its
// 44-byte header) is the decoded file's (after its 80-byte extensible one),
// and half volume halves the floats exactly.
TEST_F(PlayerPlay, TwentyFourBitAndFloatPlayWhatDecodeWrites)
{
    std::string stream = conformanceStream("l3-sin1k0db");
    if (stream.empty()) GTEST_SKIP() << "conformance stream l3-sin1k0db is absent";
    // f32 must stay last: the half-volume check after the loop reads decoded.wav again and takes
    // it for float data.
    for (const char* format : {"s24", "f32"}) {
        SCOPED_TRACE(format);
        ASSERT_EQ(
            runPlayer({"decode", "--quiet", "--format", format, stream, "-o", path("decoded.wav")}).status,
            0);
        PlayerRun run = runPlayer(
            {"play", "--quiet", "--format", format, "--output", "wav:" + path("played.wav"), stream});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string decoded = readFile(path("decoded.wav"));
        const std::string played = readFile(path("played.wav"));
        // Guards against two empty data parts comparing equal, and keeps the substr offsets into
        // the decoded file in range.
        ASSERT_GT(decoded.size(), 80u + 100000u);
        // Bytes 34 and 35 hold the bits a sample in both header forms: 12 bytes of RIFF header, 8
        // of chunk header, then 14 of earlier fields.
        EXPECT_EQ(played.substr(34, 2), decoded.substr(34, 2)) << "bits a sample";
        EXPECT_TRUE(played.substr(44) == decoded.substr(80));
    }
    PlayerRun run = runPlayer({"play", "--quiet", "--format", "f32", "--volume", "50", "--output",
                               "wav:" + path("half.wav"), stream});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string full = readFile(path("decoded.wav")).substr(80);
    const std::string half = readFile(path("half.wav")).substr(44);
    // The loop below is bounded by full alone and reads half at the same offsets.
    ASSERT_EQ(half.size(), full.size());
    // The integer division gives 3276800 / 100 = 32768, so the gain is 32768 / 65535, a little
    // above one half. The floats are compared without tolerance, so the player must arrive at this
    // very factor.
    const float gain = static_cast<float>((50 * 0xFFFF + 50) / 100) / 65535.0f;  // the player's 50 %
    for (size_t i = 0; i + 4 <= full.size(); i += 4) {
        float a, b;
        // memcpy reads the value without needing the string's bytes to be aligned for a float.
        std::memcpy(&a, full.data() + i, 4);
        std::memcpy(&b, half.data() + i, 4);
        ASSERT_EQ(b, a * gain) << "value " << i / 4;
    }
    // 24-bit samples scale as 16-bit ones do: times the level / 65535, toward zero.
    ASSERT_EQ(runPlayer({"decode", "--quiet", "--format", "s24", stream, "-o", path("decoded.wav")}).status,
              0);
    run = runPlayer({"play", "--quiet", "--format", "s24", "--volume", "50", "--output",
                     "wav:" + path("half.wav"), stream});
    ASSERT_EQ(run.status, 0) << run.err;
    // decoded.wav now holds the s24 decode, written over the float one that full was read from.
    const std::string full24 = readFile(path("decoded.wav")).substr(80);
    const std::string half24 = readFile(path("half.wav")).substr(44);
    ASSERT_EQ(half24.size(), full24.size());
    auto value24 = [](const std::string& bytes, size_t at) {
        // The casts to uint8_t matter where char is signed: a byte such as 0xFF would otherwise
        // extend to -1 and set all the higher bits.
        const uint32_t bits = static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                              static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16;
        // Moves bit 23 into the sign bit and shifts back to extend it: bytes FF FF FF give
        // 0x00FFFFFF, then 0xFFFFFF00, then -1.
        return static_cast<int32_t>(bits << 8) >> 8;
    };
    for (size_t i = 0; i + 3 <= full24.size(); i += 3) {
        // 64 bits are needed, as 8388607 * 32768 is far beyond 32. Division truncates toward zero:
        // 3 becomes 98304 / 65535 = 1 and -3 becomes -1, where rounding down would give -2.
        const int64_t expected = int64_t{value24(full24, i)} * ((50 * 0xFFFF + 50) / 100) / 0xFFFF;
        ASSERT_EQ(value24(half24, i), expected) << "value " << i / 3;
    }
}

TEST_F(PlayerPlay, StandardInputPlaysLikeTheFile)
{
    std::string stream = conformanceStream("l3-hecommon");
    if (stream.empty()) GTEST_SKIP() << "conformance stream l3-hecommon is absent";
    ASSERT_EQ(runPlayer({"decode", stream, "-o", path("decoded.wav")}).status, 0);
    PlayerRun run =
        runPlayer({"play", "--quiet", "--output", "wav:" + path("played.wav"), "-"}, readFile(stream));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(parseWave(readFile(path("played.wav"))).samples ==
                parseWave(readFile(path("decoded.wav"))).samples);
}

TEST_F(PlayerPlay, VolumeScalesWhatIsPlayed)
{
    std::string stream = conformanceStream("l2-fl14");
    if (stream.empty()) GTEST_SKIP() << "conformance stream l2-fl14 is absent";
    ASSERT_EQ(runPlayer({"decode", stream, "-o", path("decoded.wav")}).status, 0);
    PlayerRun run =
        runPlayer({"play", "--quiet", "--volume", "50", "--output", "wav:" + path("played.wav"), stream});
    ASSERT_EQ(run.status, 0) << run.err;
    Wave decoded = parseWave(readFile(path("decoded.wav")));
    Wave played = parseWave(readFile(path("played.wav")));
    ASSERT_EQ(played.samples.size(), decoded.samples.size());
    int largestError = 0, largestDecoded = 0;
    for (size_t i = 0; i < decoded.samples.size(); ++i) {
        // Doubling the played sample avoids halving an odd one: 1001 played as 500 gives an error
        // of 1. The limit of 2 below allows one step away from the exact half.
        largestError = std::max(largestError, std::abs(2 * played.samples[i] - decoded.samples[i]));
        largestDecoded = std::max(largestDecoded, std::abs(static_cast<int>(decoded.samples[i])));
    }
    // A silent stream would pass the error check at any volume, so the input has to be loud enough
    // to tell.
    EXPECT_GT(largestDecoded, 1000);
    EXPECT_LE(largestError, 2) << "50 % is half the amplitude, on both channels";
}

TEST_F(PlayerPlay, WithoutSoundCardTheDefaultDeviceIsNullWithANotice)
{
    std::string cards = readFile("/proc/asound/cards");
    // An empty or unreadable list counts as no card, so the test runs there too.
    if (!cards.empty() && cards.find("no soundcards") == std::string::npos)
        GTEST_SKIP() << "this machine has a sound card";
    // One second of silence on the paced null device.
    const std::string stream = writeFile("short.mp2", silentFrames({2, 8, 1, 0}, 42));
    // The three entries replace whatever the test inherited, so the machine's own settings do not
    // choose the device.
    PlayerRun run = runPlayer({"play", stream}, "",
                              {{"VELOPHON_OUTPUT", ""}, {"PULSE_SERVER", ""}, {"XDG_RUNTIME_DIR", ""}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "velophon: no sound device found, playing to the null device\n");
    PlayerRun quiet = runPlayer({"play", "--quiet", stream}, "",
                                {{"VELOPHON_OUTPUT", ""}, {"PULSE_SERVER", ""}, {"XDG_RUNTIME_DIR", ""}});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

TEST_F(PlayerPlay, BenchReportsSpeedAndShares)
{
    // 400 * 1152 / 48000 is 9.6 seconds of sound. Only the wording of the report is checked, since
    // the measured speed depends on the machine.
    const std::string stream = writeFile("silence.mp2", silentFrames({2, 8, 1, 0}, 400));
    PlayerRun run = runPlayer({"bench", "--output", "null:fast", stream});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Layer II, 48000 Hz, stereo, 128 kbit/s"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("x real time"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("shares: decode"), std::string::npos) << run.out;
    // 400 frames of 1152 samples at 48 kHz per pass.
    EXPECT_NE(run.out.find("decoded: "), std::string::npos);
}

}  // namespace
}  // namespace velophon::test
