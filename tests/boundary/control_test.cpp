// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "boundary/library_entry.h"
#include "boundary/library_state.h"
#include "input/system_layer.h"
#include "platform/test_hooks.h"
#include "support/decode_harness.h"
#include "support/fake_system_layer.h"
#include "support/library_reset.h"
#include "support/playback_polls.h"
#include "support/system_layer_binding.h"
#include "support/test_files.h"
#include "support/test_streams.h"
#include "velophon.h"

namespace velophon {
namespace {

// Sends commands through the exported Control and checks the outcome in the library's global state
// or in the WAVE files written. One fixture runs single commands over a fake system layer, with no
// stream opened; the other opens a conformance stream through the lombrix layer and compares what
// reaches a file with a direct decode of the same bytes. Both work on one state shared by the
// whole process, so it is put back to its load values before the code under test runs. The
// conversions keep one order: attach, open, prepare, decode, stop, detach.
class ControlCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset binds the lombrix system layer again, so the fake has to be bound after it.
        restoreLoadState();
        fake = test::FakeSystemLayer{};
        fake.bind();
    }
    void TearDown() override { test::FakeSystemLayer::unbind(); }

    test::FakeSystemLayer fake;
};

TEST_F(ControlCommands, CommandsOutsideTheTableDoNothing)
{
    for (int32_t command : {0, 38, -1, 1000, INT32_MIN}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(Control(command, 5), 0);
    }
    // 1 and 4096 are the load values. The argument 5 is a valid number of frames per buffer, so a
    // stray store of it would show here.
    EXPECT_EQ(state.playback.feeder.framesPerBuffer.load(), 1);
    EXPECT_EQ(state.boundary.drainThreshold, 4096u);
}

TEST_F(ControlCommands, SettingsAreClampedToTheirRanges)
{
    struct Case {
        intptr_t argument;
        int32_t framesPerBuffer;
    };
    // The range is 1 to 8: 0 and -5 are raised to 1, 100 is lowered to 8, and both ends come back
    // unchanged.
    for (Case c : {Case{0, 1}, Case{-5, 1}, Case{1, 1}, Case{5, 5}, Case{8, 8}, Case{100, 8}}) {
        Control(VELOPHON_CMD_FRAMES_PER_BUFFER, c.argument);
        EXPECT_EQ(state.playback.feeder.framesPerBuffer.load(), c.framesPerBuffer) << c.argument;
    }
    EXPECT_EQ(Control(VELOPHON_CMD_BITS_PER_SAMPLE, 0), 16);
    Control(VELOPHON_CMD_DRAIN_THRESHOLD, 10000);
    EXPECT_EQ(state.boundary.drainThreshold, 10000u);
}

TEST_F(ControlCommands, EchoDelayIsAtMostEightAndOffAtZeroOrBelow)
{
    struct Case {
        intptr_t argument;
        int32_t writeIndex;
    };
    // The delay is the distance from the read index, put at 0, to the write index. 12 and 9 are
    // cut to 8, 3 stays 3, and 0 or -4 leaves both indices equal, which is no echo.
    for (Case c : {Case{12, 8}, Case{9, 8}, Case{3, 3}, Case{0, 0}, Case{-4, 0}}) {
        Control(VELOPHON_CMD_ECHO_DELAY, c.argument);
        EXPECT_EQ(state.playback.echo.echoReadIndex.load(), 0) << c.argument;
        EXPECT_EQ(state.playback.echo.echoWriteIndex.load(), c.writeIndex) << c.argument;
    }
}

TEST_F(ControlCommands, CaptureStartWithMinusOneWritesNothing)
{
    // The count starts nonzero so that the 0 read below can only come from the start command.
    state.playback.capture.captureBytes.store(1234);
    EXPECT_EQ(Control(VELOPHON_CMD_CAPTURE_START, -1), 0);
    EXPECT_EQ(state.playback.capture.captureBytes.load(), 0u);
    EXPECT_EQ(state.playback.capture.captureHandle.load(), -1);
}

TEST_F(ControlCommands, FillCommandReturnsSlotZeroEveryTime)
{
    // The result is an address held in an integer. The second call must give the same one, so the
    // command does not move on to the next slot.
    intptr_t first = Control(VELOPHON_CMD_FILL_FIRST_SLOT, 0);
    EXPECT_NE(first, 0);
    EXPECT_EQ(Control(VELOPHON_CMD_FILL_FIRST_SLOT, 0), first);
    // No frame driver has been chosen before any prepare: nothing is placed.
    EXPECT_EQ(state.synthesis.cursor.valuesWritten, 0);
    // The end reads as reached in this state, so a loop that decodes until then stops without a
    // pass.
    EXPECT_EQ(Control(VELOPHON_CMD_END_REACHED, 0), 1);
}

TEST_F(ControlCommands, HeaderFieldsAreReadAsTheyStand)
{
    // As the decoding thread publishes a header: layer 4, rate index 3, mode 1.
    state.decode.frame.publishedHeader.store(4u << 24 | 3u << 8 | 1u);
    // The word is 0x04000301: layer from bit 24, rate index from bit 8, mode from bit 0. Neither
    // layer 4 nor rate index 3 is a usable MPEG audio value, yet both come back unchanged.
    EXPECT_EQ(Control(VELOPHON_CMD_LAYER, 0), 4);
    EXPECT_EQ(Control(VELOPHON_CMD_SAMPLE_RATE_INDEX, 0), 3);
    EXPECT_EQ(Control(VELOPHON_CMD_MODE, 0), 1);
    EXPECT_EQ(Control(VELOPHON_CMD_OUTPUT_DEVICE, 0), 0);
}

TEST_F(ControlCommands, BitRateIsGivenInUnitsOf1024BitsPerSecond)
{
    struct Case {
        uint32_t layer, bitrateIndex;
        int32_t expected;
    };
    // Layer 3 with index 9 is 128 units, so 128 * 1024 = 131072. Layer 4 and index 15 have no bit
    // rate and give 0.
    for (Case c : {Case{3, 9, 131072}, Case{2, 14, 384 * 1024}, Case{1, 1, 32 * 1024}, Case{4, 9, 0},
                   Case{3, 15, 0}}) {
        state.decode.frame.publishedHeader.store(c.layer << 24 | c.bitrateIndex << 16);
        EXPECT_EQ(GetBitRate(), c.expected) << c.layer << " " << c.bitrateIndex;
    }
}

TEST_F(ControlCommands, NullAddressesAreIgnored)
{
    // Each of these commands takes an address as its argument, so 0 must be caught before anything
    // is read or written through it.
    EXPECT_EQ(Control(VELOPHON_CMD_SAMPLE_PAIR, 0), 0);
    EXPECT_EQ(Control(VELOPHON_CMD_BENCHMARK, 0), 0);
    EXPECT_EQ(Control(VELOPHON_CMD_GET_EQUALISER, 0), 0);
    EXPECT_EQ(Control(VELOPHON_CMD_SET_EQUALISER, 0), 0);
}

TEST_F(ControlCommands, EqualiserGainsRoundTrip)
{
    float gains[32];
    // The gains run 1.0, 1.25, 1.5 and repeat, so a shift by one band shows. Quarters are exact in
    // a float, which lets the comparison below be exact too.
    for (int i = 0; i < 32; ++i) gains[i] = 1.0f + 0.25f * static_cast<float>(i % 3);
    Control(VELOPHON_CMD_SET_EQUALISER, reinterpret_cast<intptr_t>(gains));
    float read[32] = {};
    Control(VELOPHON_CMD_GET_EQUALISER, reinterpret_cast<intptr_t>(read));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(read[i], gains[i]) << i;
}

class FileConversion : public ::testing::Test {
protected:
    void SetUp() override
    {
        streamPath = test::conformanceDir() + "/reference/l2-fl12.bit";
        // The skip returns from SetUp at once, leaving outPath empty and the library untouched.
        if (!test::fileExists(streamPath)) GTEST_SKIP() << "conformance stream absent: " << streamPath;
        outPath = ::testing::TempDir() + "velophon_conversion_" + std::to_string(getpid()) + ".wav";
        restoreLoadState();
        bindSystemLayer(lombrixSystemLayer());
    }
    void TearDown() override
    {
        // TearDown runs after a skip as well; an empty path then means there is no file to remove.
        if (!outPath.empty()) unlink(outPath.c_str());
    }

    std::string streamPath;
    std::string outPath;
};

TEST_F(FileConversion, CommandsElevenToThirteenWriteTheDecodedStream)
{
    std::vector<int16_t> expected = test::decodeStream(test::readFile(streamPath)).pcm;
    // The expected decode ran on the library's state too, so the state is reset and the layer
    // bound again before the attach.
    restoreLoadState();
    bindSystemLayer(lombrixSystemLayer());
    libraryEntry(processAttach);
    ASSERT_GT(OpenStream(streamPath.c_str()), 0);
    // Preparing needs a device: the conversion itself does not, so it goes on
    // whether or not the preparation found one.
    PreparePlayback(0);
    ASSERT_TRUE(test::decodeToWavFile(outPath));
    StopStream();
    libraryEntry(processDetach);
    std::vector<int16_t> written = test::checkedWavSamples(outPath);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
}

// Command 31 switches the synthesis for the decode that follows: the file
// holds the precise synthesis's 16-bit output, and 0 switches back.
TEST_F(FileConversion, CommandThirtyOneSwitchesToThePreciseSynthesis)
{
    test::DecodeOptions precise;
    precise.precise = true;
    const std::vector<int16_t> expectedPrecise = test::decodeStream(test::readFile(streamPath), precise).pcm;
    const std::vector<int16_t> expectedFixed = test::decodeStream(test::readFile(streamPath)).pcm;
    // If the two decodes were equal, the loop could not tell which synthesis had run.
    ASSERT_NE(expectedPrecise, expectedFixed);
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        restoreLoadState();
        bindSystemLayer(lombrixSystemLayer());
        libraryEntry(processAttach);
        // Both passes turn the precise synthesis on first, so the second proves that 0 turns it
        // off again. The 7 shows that a nonzero value other than 1 also counts as on.
        Control(VELOPHON_CMD_SET_PRECISE, 1);
        EXPECT_EQ(Control(VELOPHON_CMD_SET_PRECISE, on ? 7 : 0), 0);
        ASSERT_GT(OpenStream(streamPath.c_str()), 0);
        PreparePlayback(0);
        ASSERT_TRUE(test::decodeToWavFile(outPath));
        StopStream();
        libraryEntry(processDetach);
        EXPECT_TRUE(test::checkedWavSamples(outPath) == (on ? expectedPrecise : expectedFixed));
    }
}

// Command 36 makes the conversion write 24-bit or float WAVE files: the
// extensible header with its sizes patched, and the precise synthesis's
// values, 24-bit ones packed into 3 bytes.
TEST_F(FileConversion, CommandThirtySixWritesTwentyFourBitAndFloatFiles)
{
    // 20 bits is refused with -1, and the refusal leaves the requested format at 0.
    EXPECT_EQ(Control(VELOPHON_CMD_SET_SAMPLE_FORMAT, 20), -1);
    EXPECT_EQ(state.synthesis.precise.requestedFormat.load(), 0);
    struct Case {
        int32_t bits;
        int32_t format;  // SampleFormat
        int32_t framesPerBuffer;
    };
    for (const Case& c : {Case{24, 1, 8}, Case{32, 2, 3}}) {
        SCOPED_TRACE(c.bits);
        test::DecodeOptions options;
        options.precise = true;
        options.preciseFormat = c.format;
        const std::vector<uint32_t> expected = test::decodeStream(test::readFile(streamPath), options).wide;
        ASSERT_FALSE(expected.empty());

        restoreLoadState();
        bindSystemLayer(lombrixSystemLayer());
        libraryEntry(processAttach);
        EXPECT_EQ(Control(VELOPHON_CMD_SET_SAMPLE_FORMAT, c.bits), 0);
        Control(VELOPHON_CMD_FRAMES_PER_BUFFER, c.framesPerBuffer);
        ASSERT_GT(OpenStream(streamPath.c_str()), 0);
        PreparePlayback(0);
        int file = open(outPath.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644);
        ASSERT_GE(file, 0);
        Control(VELOPHON_CMD_WRITE_WAV_HEADER, file);
        // Each decode command returns the number of bytes it wrote; their sum is what the header's
        // sizes are checked against.
        int64_t written = 0;
        while (!Control(VELOPHON_CMD_END_REACHED, 0)) written += Control(VELOPHON_CMD_DECODE_TO_FILE, file);
        // The data length is known only now, so the sizes are patched while the file is still
        // open.
        Control(VELOPHON_CMD_FINISH_WAV_FILE, file);
        close(file);
        StopStream();
        libraryEntry(processDetach);

        const std::vector<uint8_t> bytes = test::readFile(outPath);
        // The header takes 80 bytes: 12 for RIFF and WAVE, 8 + 40 for the format chunk, 12 for the
        // fact chunk and 8 for the data chunk's head.
        ASSERT_EQ(bytes.size(), 80 + static_cast<size_t>(written));
        // Puts a little-endian field together byte by byte: 80 BB 00 00 gives 0xBB80, which is
        // 48000.
        auto field = [&](size_t at, int size) {
            uint32_t value = 0;
            for (int i = 0; i < size; ++i) value |= uint32_t{bytes[at + i]} << (8 * i);
            return value;
        };
        const uint32_t sampleBytes = static_cast<uint32_t>(c.bits / 8);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
        // The RIFF size leaves out its own first 8 bytes: 80 - 8 = 72 on top of the data.
        EXPECT_EQ(field(4, 4), written + 72);
        EXPECT_EQ(field(16, 4), 40u);
        EXPECT_EQ(field(20, 2), 0xFFFEu);
        EXPECT_EQ(field(22, 2), 2u);
        EXPECT_EQ(field(24, 4), 48000u);  // l2-fl12 is a 48 kHz stream
        EXPECT_EQ(field(28, 4), 48000u * 2 * sampleBytes);
        EXPECT_EQ(field(32, 2), 2 * sampleBytes);
        EXPECT_EQ(field(34, 2), static_cast<uint32_t>(c.bits));
        // The valid bits equal the container's bits, so a 24-bit sample has no padding byte.
        EXPECT_EQ(field(38, 2), static_cast<uint32_t>(c.bits));
        // Mask 3 is front left and front right.
        EXPECT_EQ(field(40, 4), 3u);
        // The sub-format begins with the plain format tag: 1 for PCM, 3 for IEEE float.
        EXPECT_EQ(field(44, 2), c.bits == 32 ? 3u : 1u);
        EXPECT_EQ(std::string(bytes.begin() + 60, bytes.begin() + 64), "fact");
        // The fact chunk counts samples per channel, so a 24-bit stereo pair of 6 bytes counts
        // once.
        EXPECT_EQ(field(68, 4), written / (2 * sampleBytes));
        EXPECT_EQ(std::string(bytes.begin() + 72, bytes.begin() + 76), "data");
        EXPECT_EQ(field(76, 4), written);

        ASSERT_EQ(static_cast<size_t>(written), expected.size() * sampleBytes);
        for (size_t i = 0; i < expected.size(); ++i) {
            const uint32_t value = field(80 + sampleBytes * i, static_cast<int>(sampleBytes));
            // The file keeps the low 3 bytes of a 24-bit value, so the upper byte of the expected
            // word is masked off: 0xFFFFFFFF is compared as 0xFFFFFF. Floats are compared by their
            // bit pattern.
            const uint32_t want = c.bits == 24 ? expected[i] & 0xFFFFFF : expected[i];
            ASSERT_EQ(value, want) << "value " << i;
        }
    }
}

TEST_F(FileConversion, CaptureDuringPlaybackHoldsWhatWasPlayed)
{
    std::string playedPath = outPath + ".played.wav";
    setenv("VELOPHON_OUTPUT", ("wav:" + playedPath).c_str(), 1);
    // The variable takes effect only when the backend is selected again, so this follows the
    // setenv and comes before the device is prepared.
    platform::reselectOutputBackend();
    libraryEntry(processAttach);
    ASSERT_GT(OpenStream(streamPath.c_str()), 0);
    Control(VELOPHON_CMD_FRAMES_PER_BUFFER, 3);
    ASSERT_EQ(PreparePlayback(0), 1);
    int file = open(outPath.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644);
    ASSERT_GE(file, 0);
    // The capture starts before playback, or the first buffers would be missing from it.
    Control(VELOPHON_CMD_CAPTURE_START, file);
    ASSERT_EQ(StartPlayback(), 1);
    for (int polls = 0; !test::playedOut(); ++polls) {
        // 20000 polls of 1 ms bound the wait to some 20 seconds at the least, so a stalled
        // playback fails instead of hanging.
        ASSERT_LT(polls, 20000) << "playback did not end";
        platform::Sleep(1);
    }
    StopStream();
    // The capture ends after the output has stopped and before its file is closed, so nothing is
    // written to a closed descriptor.
    Control(VELOPHON_CMD_CAPTURE_STOP, 0);
    close(file);
    libraryEntry(processDetach);
    unsetenv("VELOPHON_OUTPUT");
    platform::reselectOutputBackend();

    std::vector<int16_t> captured = test::checkedWavSamples(outPath);
    std::vector<int16_t> played = test::checkedWavSamples(playedPath);
    unlink(playedPath.c_str());
    // Two empty files would compare equal, so the played one must hold samples.
    ASSERT_FALSE(played.empty());
    ASSERT_EQ(captured.size(), played.size());
    EXPECT_TRUE(captured == played);
}

}  // namespace
}  // namespace velophon
