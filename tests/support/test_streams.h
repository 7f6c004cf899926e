// SPDX-License-Identifier: MIT
// Small streams and files built by the tests themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velophon::test {

// Layer II frames at 128 kbit/s, 44.1 kHz, without CRC, whose allocations are
// all zero: silent, 417 bytes each; two channels unless singleChannel.
std::vector<uint8_t> silentLayer2Stream(int frames, bool singleChannel = false);

// A frame found by walking an MPEG-1 stream from header to header.
struct WalkedFrame {
    size_t offset = 0;  // of the header's first byte
    size_t length = 0;  // bytes, from the header's bit rate, sampling rate and padding
    int layer = 0;
    int channels = 0;
};

// The frames of an MPEG-1 stream from byte `from` on, stepping by each
// header's frame length while the bytes there form a header with a bit rate
// (free format, damage or the stream's end stop the walk). The last frame
// may run past the end of the bytes; none of them is decoded.
std::vector<WalkedFrame> walkFrames(const std::vector<uint8_t>& bytes, size_t from = 0);

// Layer III frames at the start of an MPEG-1 stream (walked from its first
// 0xFF byte on) whose main data begins before the stream: no frame before
// them stored it. A decoder gives them as silence; the conformance
// references leave them out.
int64_t layer3FramesBeforeTheirMainData(const std::vector<uint8_t>& bytes);

// The samples of a WAVE file with the 44-byte header the library writes,
// after checking its RIFF and data sizes against the file's length.
std::vector<int16_t> checkedWavSamples(const std::string& path);

}  // namespace velophon::test
