// What a frame header tells the sync search: where the frame ends, and which
// of its bits identify the stream it belongs to.
#pragma once

#include <cstdint>

namespace velophon {

// The header bits a stream keeps from frame to frame: the sync field, the
// version, the layer and the sampling rate (header bits 31..17 and 11..10,
// first header byte most significant). Protection, bit rate, padding and mode
// may change from one frame to the next.
constexpr uint32_t streamIdentityMask = 0xFFFE0C00u;

// The length in bytes of the frame that `header` (its four bytes, the first
// most significant) begins, or 0 when it is no frame this decoder can step
// over: a version other than MPEG-1, the reserved layer, free format, the
// forbidden bit rate or the reserved sampling rate.
int32_t frameLengthOf(uint32_t header);

}  // namespace velophon
