// SPDX-License-Identifier: MIT
#include "support/test_streams.h"

#include <gtest/gtest.h>

#include "support/test_files.h"

namespace velophon::test {

// Makes and inspects streams without the decoder: it writes silent Layer II frames, steps through
// MPEG-1 headers by computed frame length, and reads back WAVE files. The Layer III count builds
// on the header walk, adding up how much main data the earlier frames could have stored.
std::vector<uint8_t> silentLayer2Stream(int frames, bool singleChannel)
{
    std::vector<uint8_t> bytes;
    for (int f = 0; f < frames; ++f) {
        const uint8_t header[4] = {0xFF, 0xFD, 0x80, static_cast<uint8_t>(singleChannel ? 0xC4 : 0x04)};
        bytes.insert(bytes.end(), header, header + 4);
        // 4 header bytes and 413 zeros make 417, which is 144 * 128000 / 44100 rounded down,
        // without padding.
        bytes.resize(bytes.size() + 413, 0);
    }
    return bytes;
}

std::vector<WalkedFrame> walkFrames(const std::vector<uint8_t>& bytes, size_t from)
{
    // One row for each layer, in kbit/s. Index 0 is free format and 15 is invalid; both are
    // refused before the lookup.
    static const int kbps[3][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    };
    static const int rates[3] = {44100, 48000, 32000};
    std::vector<WalkedFrame> frames;
    size_t at = from;
    // The mask takes in the version bit as well as the sync bits, so only MPEG-1 headers pass.
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF && (bytes[at + 1] & 0xF8) == 0xF8) {
        // The field counts backwards: 3 is Layer I, 1 is Layer III, and the reserved 0 gives 4,
        // which is refused below.
        const int layer = 4 - ((bytes[at + 1] >> 1) & 3);
        const int bitrateIndex = bytes[at + 2] >> 4;
        const int rateIndex = (bytes[at + 2] >> 2) & 3;
        const int padding = (bytes[at + 2] >> 1) & 1;
        if (layer > 3 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) break;
        const long bitsPerSecond = 1000L * kbps[layer - 1][bitrateIndex];
        WalkedFrame frame;
        frame.offset = at;
        frame.length = static_cast<size_t>(layer == 1 ? (12 * bitsPerSecond / rates[rateIndex] + padding) * 4
                                                      : 144 * bitsPerSecond / rates[rateIndex] + padding);
        frame.layer = layer;
        frame.channels = (bytes[at + 3] >> 6) == 3 ? 1 : 2;
        frames.push_back(frame);
        at += frame.length;
    }
    return frames;
}

int64_t layer3FramesBeforeTheirMainData(const std::vector<uint8_t>& bytes)
{
    size_t first = 0;
    while (first < bytes.size() && bytes[first] != 0xFF) ++first;
    int64_t frames = 0;
    size_t stored = 0;  // main-data bytes of the frames before
    for (const WalkedFrame& frame : walkFrames(bytes, first)) {
        if (frame.layer != 3) break;
        const bool crc = (bytes[frame.offset + 1] & 1) == 0;
        const size_t sideInfo = frame.offset + 4 + (crc ? 2 : 0);
        // The walk may list a last frame that is cut short, so its side info may not be there to
        // read.
        if (sideInfo + 1 >= bytes.size()) break;
        // A 9-bit value, the first byte and the top bit of the second: 0x01 0x80 gives 3.
        const size_t mainDataBegin = static_cast<size_t>(bytes[sideInfo]) << 1 | bytes[sideInfo + 1] >> 7;
        // The first frame whose data lies wholly within the stream ends the count; a stream
        // starting with 0 here gives none.
        if (mainDataBegin <= stored) break;
        ++frames;
        // Header, CRC and side info are not main data: a 417-byte stereo frame without CRC adds
        // 381.
        stored += frame.length - (sideInfo - frame.offset) - (frame.channels == 1 ? 17 : 32);
    }
    return frames;
}

std::vector<int16_t> checkedWavSamples(const std::string& path)
{
    std::vector<uint8_t> bytes = readFile(path);
    EXPECT_GE(bytes.size(), 44u) << path;
    // EXPECT_GE records a failure but does not return, so this guards the header reads below.
    if (bytes.size() < 44) return {};
    auto field = [&](int offset) {
        return static_cast<uint32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                                     bytes[offset + 3] << 24);
    };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // A file of 1044 bytes must state 1000 here and 1036 in the RIFF size.
    EXPECT_EQ(field(40), bytes.size() - 44);
    EXPECT_EQ(field(4), bytes.size() - 8);
    std::vector<int16_t> samples;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        samples.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    return samples;
}

}  // namespace velophon::test
