// SPDX-License-Identifier: MIT
// Byte builders for the system-layer tests: audio frames, tags, system
// streams and VBR headers, written into a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lombrix_test {

using Bytes = std::vector<uint8_t>;

// A fresh temporary directory, removed with its files at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string write(const std::string& name, const Bytes& bytes) const;

private:
    std::string path;
};

// Every byte sysReadStream delivers until it answers 0, asked in chunks of `chunk`.
Bytes readAll(int32_t chunk = 2048);

// A conformance stream, or empty (the caller skips) when it is absent.
Bytes conformanceStream(const std::string& name);

// Byte offsets at which the frames of an MPEG-1 stream start, walking frame lengths from offset 0.
std::vector<size_t> frameStarts(const Bytes& stream);

// An MPEG-1 Layer III frame of the given bit rate (kbit/s) at 44.1 kHz, stereo, zero payload.
Bytes silentLayer3Frame(int kbps, bool padding = false);
// A Layer III stream whose frame k has kbps[k % kbps.size()]; padding as a CBR encoder spreads it.
Bytes layer3Stream(const std::vector<int>& kbps, size_t frames);
// A first frame carrying a Xing (or "Info") header for the stream that follows it.
Bytes xingFrame(const Bytes& following, bool withToc, const char* tag = "Xing");

Bytes id3v2Tag(const Bytes& body, bool footer = false);
Bytes id3v1Tag();
Bytes apeTag(bool withHeader);

Bytes concat(std::initializer_list<Bytes> parts);

// How a system stream is laid out around its audio.
struct MuxOptions {
    bool mpeg2 = false;                                          // MPEG-2 pack headers and PES packet headers
    std::vector<size_t> payloadSizes = {1, 377, 2048, 5, 1500};  // audio bytes per packet, cycled
    bool otherStreams = true;    // system header, video, padding, private and a second audio stream
    bool sectorPadding = false;  // 20 zero bytes and a pack header after each audio packet (as on a VCD)
};
// The audio stream es multiplexed as stream 0xC0.
Bytes multiplex(const Bytes& es, const MuxOptions& options = {});
// Start offsets of the audio packets (their 00 00 01 C0) in a multiplexed stream.
std::vector<size_t> audioPacketOffsets(const Bytes& muxed);

}  // namespace lombrix_test
