// SPDX-License-Identifier: MIT
// What the player's tests share: a temporary directory, streams built in the
// test, WAVE files read back, and the library's own decode in this process
// to compare the player's output with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velophon::test {

struct FrameKind {
    int layer;            // 1..3
    int bitrateIndex;     // 1..14
    int sampleRateIndex;  // 0 44100, 1 48000, 2 32000
    int mode;             // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
};

// `count` frames of silence: each header followed by zero bytes (no
// allocation, no side information), of the frame's exact length.
std::string silentFrames(const FrameKind& shape, int count);
// The same audio bytes as an MPEG-1 system stream: one pack per audio packet of up to 2000 bytes.
std::string systemStreamOf(const std::string& audio);

struct Wave {
    int channels = 0;
    int sampleRate = 0;
    std::vector<int16_t> samples;  // interleaved
};
// Reads a 44-byte-header PCM WAVE file; a header that does not fit fails the test.
Wave parseWave(const std::string& bytes);
std::vector<int16_t> pcmOf(const std::string& bytes);

// Settings of the library's decode, as the player's options set them.
struct DecodeSettings {
    int32_t channels = 2;  // SelectChannels code
    bool halfRate = false;
    int32_t echoUnits = 0;
    int32_t framesPerBuffer = 1;
    bool precise = false;     // command 31
    int32_t sampleBits = 16;  // command 36
};

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string path(const std::string& name) const { return directory_ + "/" + name; }
    std::string writeFile(const std::string& name, const std::string& bytes) const;
    static std::string readFile(const std::string& path);
    // The path of the conformance stream NAME.bit, empty when it is absent (the test then skips).
    static std::string conformanceStream(const std::string& name);
    // The stream decoded into a WAVE file by the library in this process
    // (commands 11, 12 until the end, 13), as bytes.
    std::string libraryDecode(const std::string& stream, const DecodeSettings& settings);

private:
    std::string directory_;
};

}  // namespace velophon::test
