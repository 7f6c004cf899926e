// Reading the Info header of a stream's first Layer III frame as the frame
// is decoded: its header, CRC word and side information are taken from the
// input ring before they are read, its main data from the reservoir after
// the frame has stored it there.
#pragma once

#include <cstdint>

#include "decode/info_tag.h"

namespace velophon {

struct FrameStartBytes {
    uint8_t bytes[4 + 2 + 32] = {};  // header, CRC word, side information
    int32_t count = 0;               // bytes taken; 0 when the ring no longer held them
    int32_t sideInfoEnd = 0;         // 4 + the side information's bytes
};

// With the reader standing behind the header (and CRC word) of the current
// frame: that frame's first bytes, while the ring still holds them.
FrameStartBytes captureFrameStart();

// The frame's Info header, from its first bytes and the main data that
// loadFrame stored from reservoir position storedFrom on. A frame whose
// first bytes were not captured is read with its header rebuilt and its
// side information taken as zero: the encoder tag's CRC then tells whether
// that was right.
InfoTag readFirstFrameTag(const FrameStartBytes& start, int32_t storedFrom, int32_t mainDataBytes);

}  // namespace velophon
