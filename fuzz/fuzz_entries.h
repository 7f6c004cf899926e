// SPDX-License-Identifier: MIT
// Entry code shared by the fuzz targets and the replay suite: each runs one
// input through the library and answers nullptr, or a description of a broken
// invariant (the fuzz targets abort on it, the replay suite reports it).
// Crashes, out-of-bounds accesses and undefined behaviour are left to the
// sanitizers of the build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velophon::fuzz {

// The whole decode path over a fed stream. The first four bytes choose the
// playback settings, the rest is the stream:
//   byte 0: bits 0-2 channel selection (0, 1, 2, 3, 4, -1, 2, 3), bits 3-4 rate
//           mode (0, 1, -1, 2), bit 5 short reads, bit 6 a change of selection
//           and rate mode mid-stream, bit 7 equaliser gains
//   byte 1: bits 0-3 frames per buffer (0..15, as command 20 takes them),
//           bits 4-7 echo delay (value % 10, as command 23 takes it)
//   byte 2: bits 0-3 the short read size (1, 2, 3, 4, 5, 7, 8, 13, 16, 64,
//           100, 417, 1000, 1024, 2000, 2047 bytes), bits 4-7 the fill at which
//           the settings change
//   byte 3: seed of the equaliser gains
constexpr size_t decodeSettingsBytes = 4;
const char* fuzzDecodePath(const uint8_t* data, size_t size);

// The system layer over a file written from the input. The first two bytes
// choose the requests, the rest is the file:
//   byte 0: bit 0 opens with the other selector than the probe suggests,
//           bits 1-7 the seek target in 127ths of the duration
//   byte 1: bits 0-2 the read size (2048, 1, 3, 417, 4096, 1152, 2047, 65536),
//           bits 3-7 a second seek target in seconds (31: a negative one)
constexpr size_t systemSettingsBytes = 2;
const char* fuzzSystemLayer(const uint8_t* data, size_t size);

// The handle API over the input's stream: from memory, fed in pieces, and
// (byte 0 bit 7) from memory with a seek. The first four bytes choose:
//   byte 0: bits 0-1 the channel selection, bit 2 half rate, bit 3 gapless
//           off, bit 4 the precise synthesis, bits 5-6 the read type (s16,
//           f32, s24, or each read the next), bit 7 the seek
//   byte 1: bits 0-3 the first read's size (of 1..4096 frames, or 0), bits
//           4-7 the size of the fed pieces (1..65536 bytes)
//   byte 2: the seek target: the start below 32, else in 95ths of the
//           length from 32 (past the end from 128 on)
//   byte 3: bits 0-2 the reads before the seek, bits 3-7 the step through
//           the read sizes
constexpr size_t handleSettingsBytes = 4;
const char* fuzzHandleApi(const uint8_t* data, size_t size);

}  // namespace velophon::fuzz
