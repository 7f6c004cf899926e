// SPDX-License-Identifier: MIT
#include "player_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "boundary/library_entry.h"
#include "boundary/library_state.h"
#include "support/library_reset.h"
#include "support/test_files.h"
#include "velophon.h"

namespace velophon::test {

namespace {

// Rows are indexed by layer and columns by the header's bit rate index, in kbit/s. Row 0 is a
// filler because layers count from 1.
constexpr int bitRates[4][15] = {
    {},
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};
constexpr int sampleRates[3] = {44100, 48000, 32000};

// Each char goes through uint8_t so that a byte of 0x80 or more does not sign-extend over the
// others; the top byte is widened before its shift to stay out of int's sign bit. The caller
// guarantees that at + 3 is inside the string.
uint32_t little32(const std::string& bytes, size_t at)
{
    return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
           static_cast<uint8_t>(bytes[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

}  // namespace

std::string silentFrames(const FrameKind& shape, int count)
{
    const int bitRate = bitRates[shape.layer][shape.bitrateIndex] * 1000;
    const int rate = sampleRates[shape.sampleRateIndex];
    const size_t length = shape.layer == 1 ? static_cast<size_t>(12 * bitRate / rate * 4)
                                           : static_cast<size_t>(144 * bitRate / rate);
    std::string frame(length, '\0');
    frame[0] = static_cast<char>(0xFF);
    // Sync, MPEG-1, the layer code, no CRC.
    frame[1] = static_cast<char>(0xF8 | (4 - shape.layer) << 1 | 1);
    // The low two bits stay clear, padding bit included, which agrees with the truncated length
    // above. Layer II at index 8 and 48 kHz gives 0x84.
    frame[2] = static_cast<char>(shape.bitrateIndex << 4 | shape.sampleRateIndex << 2);
    frame[3] = static_cast<char>(shape.mode << 6);
    std::string stream;
    for (int i = 0; i < count; ++i) stream += frame;
    return stream;
}

std::string systemStreamOf(const std::string& audio)
{
    // An MPEG-1 pack header with SCR 0 and its marker bits.
    const std::string pack("\x00\x00\x01\xBA\x21\x00\x01\x00\x01\x80\x00\x01", 12);
    std::string stream;
    // The cut ignores frame boundaries, so a frame may continue in the next packet: with 384-byte
    // frames the sixth is split. Empty audio yields the end code alone.
    for (size_t at = 0; at < audio.size(); at += 2000) {
        std::string payload = audio.substr(at, 2000);
        // A full payload gives 2001, stored high byte first as 07 D1.
        size_t length = payload.size() + 1;  // with the header byte "no time stamps"
        stream += pack;
        // The explicit length keeps the leading zero bytes, at which a plain C string would end.
        stream += std::string("\x00\x00\x01\xC0", 4);
        stream += static_cast<char>(length >> 8);
        stream += static_cast<char>(length & 0xFF);
        stream += '\x0F';
        stream += payload;
    }
    stream += std::string("\x00\x00\x01\xB9", 4);
    return stream;
}

Wave parseWave(const std::string& bytes)
{
    Wave wave;
    EXPECT_GE(bytes.size(), 44u);
    // EXPECT_GE records the failure but does not return, so this guard keeps the fixed offsets
    // below inside the string. The caller then gets a Wave with no channels and no samples.
    if (bytes.size() < 44) return wave;
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes.substr(36, 4), "data");
    wave.channels = static_cast<uint8_t>(bytes[22]);
    wave.sampleRate = static_cast<int>(little32(bytes, 24));
    EXPECT_EQ(little32(bytes, 40), bytes.size() - 44) << "data size in the header";
    EXPECT_EQ(little32(bytes, 4), bytes.size() - 8) << "RIFF size in the header";
    wave.samples = pcmOf(bytes.substr(44));
    return wave;
}

std::vector<int16_t> pcmOf(const std::string& bytes)
{
    // An odd last byte is dropped.
    std::vector<int16_t> values(bytes.size() / 2);
    for (size_t i = 0; i < values.size(); ++i) {
        // Low byte first, and the final cast restores the sign: FF FF becomes 65535, then -1.
        values[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                         static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    }
    return values;
}

void PlayerTest::SetUp()
{
    restoreLoadState();
    setenv("VELOPHON_OUTPUT", "null:fast", 1);
    // The feeder thread, as at the shared library's load, so that streams prepare and stop as in the player.
    libraryEntry(processAttach);
    std::string pattern = (std::filesystem::temp_directory_path() / "velophon-player-XXXXXX").string();
    // mkdtemp replaces the X's in place, hence the writable data(). On failure the assertion
    // leaves SetUp with directory_ still empty, which TearDown checks before it removes anything.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
}

void PlayerTest::TearDown()
{
    libraryEntry(processDetach);
    std::error_code ignored;
    // The error_code overload reports a failed removal through its argument instead of throwing
    // out of TearDown.
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

std::string PlayerTest::writeFile(const std::string& name, const std::string& bytes) const
{
    // The temporary stream is destroyed at the end of this statement, so the bytes are flushed and
    // the file closed before the path is handed out. Any subdirectory in the name must already
    // exist.
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
}

std::string PlayerTest::readFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, which parseWave then reports as too
    // short.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string PlayerTest::conformanceStream(const std::string& name)
{
    std::string stream = conformanceDir() + "/reference/" + name + ".bit";
    return fileExists(stream) ? stream : std::string();
}

std::string PlayerTest::libraryDecode(const std::string& stream, const DecodeSettings& settings)
{
    // Each player process starts from the load state; so does this decode
    // (the synthesis history, for one, carries over from stream to stream).
    libraryEntry(processDetach);
    // The state is restored between detach and attach, and the library is left attached, so
    // TearDown's detach still has its counterpart.
    restoreLoadState();
    libraryEntry(processAttach);
    const float unity[32] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                             1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                             1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    // The gains travel as an address in an integer argument; the array stays alive until this
    // function returns.
    Control(VELOPHON_CMD_SET_EQUALISER, reinterpret_cast<intptr_t>(unity));
    Control(VELOPHON_CMD_ECHO_DELAY, settings.echoUnits);
    Control(VELOPHON_CMD_FRAMES_PER_BUFFER, settings.framesPerBuffer);
    Control(VELOPHON_CMD_SET_PRECISE, settings.precise ? 1 : 0);
    Control(VELOPHON_CMD_SET_SAMPLE_FORMAT, settings.sampleBits);
    EXPECT_GT(OpenStream(stream.c_str()), 0) << stream;
    SelectChannels(settings.channels);
    SetRateMode(settings.halfRate ? 1 : 0);
    PreparePlayback(0);
    const std::string out = path("library.wav");
    // The name is the same for each call, so O_TRUNC clears what an earlier decode in the same
    // test left behind.
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    Control(VELOPHON_CMD_WRITE_WAV_HEADER, fd);
    while (Control(VELOPHON_CMD_END_REACHED, 0) == 0) Control(VELOPHON_CMD_DECODE_TO_FILE, fd);
    // Finishing needs the descriptor still open, and comes after the loop has seen the end of the
    // stream.
    Control(VELOPHON_CMD_FINISH_WAV_FILE, fd);
    ::close(fd);
    StopStream();
    return readFile(out);
}

}  // namespace velophon::test
