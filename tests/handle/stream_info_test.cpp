// SPDX-License-Identifier: MIT
// What a decoder handle tells about its stream beside the samples: the
// frame's mode, the encoder's tag, the frames' bytes and time, the system
// stream and the text tags, as the exports' single stream answers them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "boundary/library_entry.h"
#include "boundary/library_state.h"
#include "handle_support.h"
#include "input/system_layer.h"
#include "support/library_reset.h"
#include "support/system_layer_binding.h"
#include "support/test_files.h"
#include "velophon.h"
#include "velophon_decoder.h"

namespace velophon {
namespace {

// Checks the stream information of a handle in three situations: files on disk, held to fixed
// values and to the exports' answers; a file in memory with tags built around it; and a stream fed
// by hand. The file test queries the handle, runs the exports on the same path while the handle
// stays open, then reads the handle to its end and queries it again. This function returns a
// string because the tag test joins the file's bytes to tags that are strings too.
std::string fileBytes(const std::string& path)
{
    const std::vector<uint8_t> bytes = test::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// The same facts from the exports: OpenStream, PreparePlayback and the requests.
velophon_stream_info exportsStreamInfo(const std::string& path)
{
    // The exports share one process-wide state, so each call starts from a restored one and
    // detaches at the end; nothing of the previous case may colour the answers.
    restoreLoadState();
    bindSystemLayer(lombrixSystemLayer());
    libraryEntry(processAttach);
    // Zeroed first, because the text fields and the picture flag are not requested here; a caller
    // can compare only the numbers filled in below.
    velophon_stream_info info{};
    if (OpenStream(path.c_str()) > 0) {
        PreparePlayback(0);
        info.mode = static_cast<int>(Control(VELOPHON_CMD_MODE, 0));
        // Any answer other than 1 counts as no system stream, which keeps the field to 0 or 1 like
        // the handle's.
        info.system_stream = StreamRequest(LOMBRIX_REQUEST_SYSTEM_STREAM, 0) == 1 ? 1 : 0;
        info.encoder_delay = static_cast<int32_t>(StreamRequest(LOMBRIX_REQUEST_ENCODER_DELAY, 0));
        info.encoder_padding = static_cast<int32_t>(StreamRequest(LOMBRIX_REQUEST_ENCODER_PADDING, 0));
        info.encoded_length = StreamRequest(LOMBRIX_REQUEST_LENGTH_SAMPLES, 0);
        info.duration_ms = StreamRequest(LOMBRIX_REQUEST_DURATION_MS, 0);
        info.audio_bytes = StreamRequest(LOMBRIX_REQUEST_AUDIO_BYTES, 0);
        StopStream();
    } else {
        ADD_FAILURE() << "the exports cannot open " << path;
    }
    libraryEntry(processDetach);
    return info;
}

TEST(DecoderStreamInfo, AFileGivesWhatTheExportsAnswerForIt)
{
    // In the expected values -1 stands for a fact the stream does not give. Delay, padding and
    // length together fill whole Layer III frames of 1152 samples: 576 + 756 + 132300 is 116
    // frames, and 576 + 943 + 10001 is 10.
    const struct Case {
        std::string path;
        int mode, systemStream;
        int32_t delay, padding;
        int64_t encodedLength;
    } cases[] = {
        // lame VBR with its encoder tag: 3 s at 44.1 kHz
        {test::dataFixture("timing/l3-vbr-xing.mp3"), 1, 0, 576, 756, 132300},
        {test::dataFixture("timing/l3-vbr-no-header.mp3"), 1, 0, -1, -1, -1},
        {test::gaplessFixture("32000-1-cbr-10001.mp3"), 3, 0, 576, 943, 10001},
        {test::dataFixture("l2-16000-stereo-cbr.mp2"), 0, 0, -1, -1, -1},
        {test::dataFixture("l3-free-8000-20k.mp3"), 3, 0, -1, -1, -1},
        {test::dataFixture("system/mpeg1-system-l2.mpg"), 0, 1, -1, -1, -1},
        {test::dataFixture("system/mpeg2-program-l3.mpg"), 1, 1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        int error = 1;
        velophon_decoder* decoder = velophon_open_file(c.path.c_str(), &error);
        // An assertion leaves the whole test, not just this case, so a null handle never reaches
        // the calls below.
        ASSERT_NE(decoder, nullptr) << velophon_strerror(error);
        velophon_stream_info info{};
        ASSERT_EQ(velophon_get_stream_info(decoder, &info), VELOPHON_OK);
        EXPECT_EQ(info.mode, c.mode);
        EXPECT_EQ(info.system_stream, c.systemStream);
        EXPECT_EQ(info.encoder_delay, c.delay);
        EXPECT_EQ(info.encoder_padding, c.padding);
        EXPECT_EQ(info.encoded_length, c.encodedLength);
        // The table holds no time or byte count; here they need only be positive, and the
        // comparison with the exports checks the exact values.
        EXPECT_GT(info.duration_ms, 0);
        EXPECT_GT(info.audio_bytes, 0);
        EXPECT_STREQ(info.title, "");
        EXPECT_EQ(info.picture, 0);

        const velophon_stream_info expected = exportsStreamInfo(c.path);
        EXPECT_EQ(info.mode, expected.mode);
        EXPECT_EQ(info.system_stream, expected.system_stream);
        EXPECT_EQ(info.encoder_delay, expected.encoder_delay);
        EXPECT_EQ(info.encoder_padding, expected.encoder_padding);
        EXPECT_EQ(info.encoded_length, expected.encoded_length);
        EXPECT_EQ(info.duration_ms, expected.duration_ms);
        EXPECT_EQ(info.audio_bytes, expected.audio_bytes);

        // Reading does not change the answers.
        test::readAllS16(decoder);
        velophon_stream_info after{};
        ASSERT_EQ(velophon_get_stream_info(decoder, &after), VELOPHON_OK);
        EXPECT_EQ(after.duration_ms, info.duration_ms);
        EXPECT_EQ(after.audio_bytes, info.audio_bytes);
        EXPECT_EQ(after.encoded_length, info.encoded_length);
        velophon_close(decoder);
    }
}

// An ID3v2.3 tag (title, artist, a picture) before the frames and an ID3v1.1
// tag after them: each text comes from the first tag that gives it.
TEST(DecoderStreamInfo, TextTagsComeFromTheFileAroundTheFrames)
{
    // An ID3v2.3 frame: a four-letter id, the body's size as a plain big-endian number, two flag
    // bytes and the body. The size leaves out these ten header bytes, so "Song" with its encoding
    // byte is stored as 0, 0, 0, 5.
    auto frame = [](const std::string& id, const std::string& body) {
        const size_t n = body.size();
        return id + std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n), 0, 0} + body;
    };
    // The leading zero byte of each body selects Latin-1 text. The picture's body has zeros inside
    // it, so its length of 14 is given explicitly; without it the string would end at the first
    // zero and be empty.
    const std::string frames = frame("TIT2", std::string(1, '\0') + "Song") +
                               frame("TPE1", std::string(1, '\0') + "The Artist") +
                               frame("APIC", std::string("\0image/png\0\3\0\x89", 14));
    const size_t n = frames.size();
    // Unlike the frame sizes, the tag's size has only seven bits in each byte. The three frames
    // take 15 + 21 + 24 = 60 bytes, stored as 0, 0, 0, 60; a size of 200 would be 0, 0, 1, 72.
    const std::string id3v2 =
        std::string("ID3\3\0\0", 6) +
        std::string{char(n >> 21 & 0x7F), char(n >> 14 & 0x7F), char(n >> 7 & 0x7F), char(n & 0x7F)} + frames;
    // The text must not be longer than the field, or the unsigned subtraction wraps round.
    auto field = [](const std::string& text, size_t size) {
        return text + std::string(size - text.size(), '\0');
    };
    // In version 1.1 the comment gives up its last two bytes to a zero and the track number, here
    // 7; the genre byte closes the tag.
    const std::string id3v1 = "TAG" + field("Old Title", 30) + field("Old Artist", 30) +
                              field("Old Album", 30) + "1999" + field("Note", 28) + std::string(1, '\0') +
                              char(7) + char(255);
    // A reader looks for this tag in exactly the last 128 bytes, so a field of the wrong width
    // would hide it.
    ASSERT_EQ(id3v1.size(), 128u);
    const std::string bytes = id3v2 + fileBytes(test::dataFixture("l2-16000-stereo-cbr.mp2")) + id3v1;

    int error = 1;
    velophon_decoder* decoder = velophon_open_memory(bytes.data(), bytes.size(), &error);
    ASSERT_NE(decoder, nullptr) << velophon_strerror(error);
    velophon_stream_info info{};
    ASSERT_EQ(velophon_get_stream_info(decoder, &info), VELOPHON_OK);
    // Both tags have a title and an artist, and the one in front wins; album, year, comment and
    // track are only in the tag at the end.
    EXPECT_STREQ(info.title, "Song");
    EXPECT_STREQ(info.artist, "The Artist");
    EXPECT_STREQ(info.album, "Old Album");
    EXPECT_STREQ(info.year, "1999");
    EXPECT_STREQ(info.comment, "Note");
    EXPECT_STREQ(info.track, "7");
    EXPECT_EQ(info.picture, 1);
    // The frames alone are the audio: neither tag counts.
    EXPECT_EQ(info.audio_bytes,
              static_cast<int64_t>(fileBytes(test::dataFixture("l2-16000-stereo-cbr.mp2")).size()));
    velophon_close(decoder);
}

// A fed stream knows its first frame's mode once it is fed, nothing of a
// file around it; the arguments are checked.
TEST(DecoderStreamInfo, AFedStreamGivesTheModeAloneAndArgumentsAreChecked)
{
    velophon_stream_info info{};
    EXPECT_EQ(velophon_get_stream_info(nullptr, &info), VELOPHON_ERR_BAD_ARGUMENT);
    int error = 1;
    velophon_decoder* decoder = velophon_open_feed(&error);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(velophon_get_stream_info(decoder, nullptr), VELOPHON_ERR_BAD_ARGUMENT);
    // The handle is valid but has no frame yet, which is reported as a need for more data and not
    // as a bad argument.
    EXPECT_EQ(velophon_get_stream_info(decoder, &info), VELOPHON_ERR_NEED_MORE);
    // Opened as a file, this same stream gives a delay of 576, a padding of 943 and a length of
    // 10001, so the -1 values below come from feeding it and not from its content.
    const std::string bytes = fileBytes(test::gaplessFixture("32000-1-cbr-10001.mp3"));
    ASSERT_EQ(velophon_feed(decoder, bytes.data(), bytes.size()), VELOPHON_OK);
    ASSERT_EQ(velophon_feed_end(decoder), VELOPHON_OK);
    ASSERT_EQ(velophon_get_stream_info(decoder, &info), VELOPHON_OK);
    EXPECT_EQ(info.mode, 3);
    EXPECT_EQ(info.system_stream, 0);
    EXPECT_EQ(info.encoder_delay, -1);
    EXPECT_EQ(info.encoder_padding, -1);
    EXPECT_EQ(info.encoded_length, -1);
    EXPECT_EQ(info.duration_ms, -1);
    EXPECT_EQ(info.audio_bytes, -1);
    for (const char* text : {info.title, info.artist, info.album, info.comment, info.track, info.year})
        EXPECT_STREQ(text, "");
    EXPECT_EQ(info.picture, 0);
    velophon_close(decoder);
}

}  // namespace
}  // namespace velophon
