// SPDX-License-Identifier: MIT
#include "decode/info_tag.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace velophon {
namespace {

std::vector<uint8_t> fixture(const char* name)
{
    return test::readFile(std::string(VELOPHON_SOURCE_DIR) + "/tests/data/gapless/" + name);
}

// The first frame of a fixture (417 bytes at 128 kbit/s, 44.1 kHz; the
// 64 kbit/s one is 208): its Info header and encoder tag.
TEST(InfoTag, ReadsTheEncoderDelayAndPaddingOfStereoAndMonoFrames)
{
    struct Case {
        const char* file;
        size_t frameBytes;
        size_t sideInfoEnd;
        uint32_t frames;
        int32_t delay;
        int32_t padding;
    };
    for (const Case& c : {Case{"44100-2-cbr-44100.mp3", 417, 36, 40, 576, 1404},
                          Case{"44100-1-cbr-1.mp3", 208, 21, 2, 576, 1727}}) {
        const std::vector<uint8_t> bytes = fixture(c.file);
        ASSERT_GE(bytes.size(), c.frameBytes) << c.file;
        const InfoTag tag = readInfoTag(bytes.data(), c.frameBytes, c.sideInfoEnd);
        EXPECT_TRUE(tag.present) << c.file;
        EXPECT_TRUE(tag.encoderTag) << c.file;
        EXPECT_EQ(tag.frames, c.frames) << c.file;
        EXPECT_EQ(tag.encoderDelay, c.delay) << c.file;
        EXPECT_EQ(tag.encoderPadding, c.padding) << c.file;
    }
}

TEST(InfoTag, AnEncoderTagThatFailsItsCrcOrIsCutOffIsIgnored)
{
    const std::vector<uint8_t> original = fixture("44100-2-cbr-44100.mp3");
    ASSERT_GE(original.size(), 417u);
    struct Case {
        const char* what;
        size_t changedByte;  // 0: none
        size_t size;
    };
    // 177 is the first byte of the delay and padding, 190 the CRC itself, 40
    // the frame count (covered by the CRC too).
    for (const Case& c : {Case{"delay changed", 177, 417}, Case{"CRC changed", 190, 417},
                          Case{"frame count changed", 47, 417}, Case{"cut inside the tag", 0, 180}}) {
        std::vector<uint8_t> bytes(original.begin(), original.begin() + 417);
        if (c.changedByte != 0) bytes[c.changedByte] ^= 0x10;
        const InfoTag tag = readInfoTag(bytes.data(), c.size, 36);
        EXPECT_TRUE(tag.present) << c.what;
        EXPECT_FALSE(tag.encoderTag) << c.what;
        EXPECT_EQ(tag.encoderDelay, 0) << c.what;
        EXPECT_EQ(tag.encoderPadding, 0) << c.what;
    }
}

// The encoder tag's two ReplayGain fields (bytes 171 and 173 of this
// fixture's first frame): 3 bits naming the gain, 3 bits for who set it (0:
// nobody), a sign and 9 bits of tenths of a dB. The tag's CRC is made anew
// for each case, as an encoder would write it.
TEST(InfoTag, ReadsTheEncoderReplayGainOfTheTrackAndTheAlbum)
{
    const std::vector<uint8_t> original = fixture("44100-2-cbr-44100.mp3");
    ASSERT_GE(original.size(), 417u);
    {
        const InfoTag tag = readInfoTag(original.data(), 417, 36);
        EXPECT_TRUE(tag.hasTrackGain);
        EXPECT_EQ(tag.trackGainTenths, 8);
        EXPECT_FALSE(tag.hasAlbumGain);
    }
    struct Case {
        uint16_t track, album;
        bool hasTrack;
        int32_t trackTenths;
        bool hasAlbum;
        int32_t albumTenths;
    };
    for (const Case& c : {Case{0x2EA1, 0x0000, true, -161, false, 0}, Case{0x2C08, 0x4C1E, true, 8, true, 30},
                          Case{0x2000 | 0x0008, 0x0000, false, 0, false, 0},  // nobody set it
                          Case{0x4C08, 0x2C08, false, 0, false, 0}}) {        // each named as the other
        std::vector<uint8_t> bytes(original.begin(), original.begin() + 417);
        bytes[171] = static_cast<uint8_t>(c.track >> 8);
        bytes[172] = static_cast<uint8_t>(c.track);
        bytes[173] = static_cast<uint8_t>(c.album >> 8);
        bytes[174] = static_cast<uint8_t>(c.album);
        const uint16_t crc = encoderTagCrc(bytes.data(), 190);
        bytes[190] = static_cast<uint8_t>(crc >> 8);
        bytes[191] = static_cast<uint8_t>(crc);
        const InfoTag tag = readInfoTag(bytes.data(), 417, 36);
        ASSERT_TRUE(tag.encoderTag) << std::hex << c.track;
        EXPECT_EQ(tag.hasTrackGain, c.hasTrack) << std::hex << c.track;
        EXPECT_EQ(tag.trackGainTenths, c.trackTenths) << std::hex << c.track;
        EXPECT_EQ(tag.hasAlbumGain, c.hasAlbum) << std::hex << c.album;
        EXPECT_EQ(tag.albumGainTenths, c.albumTenths) << std::hex << c.album;
    }
}

// Frames built here: a header, zero side information, then the fields.
std::vector<uint8_t> builtFrame(size_t at, const char* magic, std::vector<uint8_t> fields)
{
    std::vector<uint8_t> frame(417, 0);
    const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x64};
    std::memcpy(frame.data(), header, 4);
    std::memcpy(frame.data() + at, magic, 4);
    std::copy(fields.begin(), fields.end(), frame.begin() + static_cast<long>(at) + 4);
    return frame;
}

TEST(InfoTag, FindsXingAfterTheCrcWordAndVbriAndNothingInAudio)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> frame;
        bool present;
        uint32_t frames;
    };
    const Case cases[] = {
        {"Xing after the side information", builtFrame(36, "Xing", {0, 0, 0, 1, 0, 0, 0x12, 0x34}), true,
         0x1234},
        {"Xing after the CRC word", builtFrame(38, "Xing", {0, 0, 0, 1, 0, 0, 0, 9}), true, 9},
        {"Info without a frame count", builtFrame(36, "Info", {0, 0, 0, 0}), true, 0},
        {"VBRI", builtFrame(36, "VBRI", {0, 1, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0x56, 0x78}), true, 0x5678},
        {"an audio frame", builtFrame(36, "\x12\x34\x56\x78", {}), false, 0},
        {"Xing two bytes too early", builtFrame(34, "Xing", {0, 0, 0, 1, 0, 0, 0, 9}), false, 0},
    };
    for (const Case& c : cases) {
        const InfoTag tag = readInfoTag(c.frame.data(), c.frame.size(), 36);
        EXPECT_EQ(tag.present, c.present) << c.what;
        EXPECT_EQ(tag.frames, c.frames) << c.what;
        EXPECT_FALSE(tag.encoderTag) << c.what;
    }
}

TEST(InfoTag, CrcIsTheSixteenBitCheckWithReflectedPolynomial8005)
{
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(encoderTagCrc(digits, sizeof digits), 0xBB3D);
    EXPECT_EQ(encoderTagCrc(digits, 0), 0);
}

}  // namespace
}  // namespace velophon
