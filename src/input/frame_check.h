// SPDX-License-Identifier: MIT
// What a frame header tells the sync search: whether it is a header at all,
// where its frame ends, and which of its bits identify the stream it belongs to.
#pragma once

#include <cstdint>

namespace velophon {

// The header bits a stream keeps from frame to frame: the sync field, the
// version, the layer and the sampling rate (header bits 31..17 and 11..10,
// first header byte most significant). Protection, bit rate, padding and mode
// may change from one frame to the next.
constexpr uint32_t streamIdentityMask = 0xFFFE0C00u;
// A free-format stream also keeps its bit-rate index (0).
constexpr uint32_t freeFormatIdentityMask = streamIdentityMask | 0xF000u;

// True when `header` (its four bytes, the first most significant) is a frame
// header of any version: 11 sync bits, a version other than the reserved one,
// layer I..III, a bit-rate index other than the forbidden 15 (0 is free
// format), a sampling rate other than the reserved one.
bool isFrameHeader(uint32_t header);

// The length in bytes of the frame that `header` begins, from its version,
// layer, bit rate, sampling rate and padding; 0 for free format (the length
// is not in the header) and for what isFrameHeader refuses.
int32_t frameLengthOf(uint32_t header);

}  // namespace velophon
