// SPDX-License-Identifier: MIT
// Reading the Info header of a Layer III frame as the frame is decoded: its
// header, CRC word and side information are taken from the input ring (for a
// stream's first frame copied before they are read, for a later frame while
// the ring still holds them), its main data from the reservoir after the
// frame has stored it there.
#pragma once

#include <cstdint>

#include "decode/info_tag.h"

namespace velophon {

struct DecoderInstance;

struct SideInfo;

struct FrameStartBytes {
    uint8_t bytes[4 + 2 + 32] = {};  // header, CRC word, side information
    int32_t count = 0;               // bytes taken; 0 while not (or no longer) taken
    int32_t sideInfoEnd = 0;         // 4 + the side information's bytes
    int32_t ringStart = -1;          // ring byte of the frame's header; -1 when the ring no longer held it
    int32_t wordIndex = 0;           // the reader's word at the frame's start
};

// With the reader standing behind the header (and CRC word) of the current
// frame: where that frame's first bytes are in the ring. Nothing is copied.
FrameStartBytes noteFrameStart(DecoderInstance& instance);
// Copies the frame's first bytes while the ring holds them.
void captureFrameStart(DecoderInstance& instance, FrameStartBytes& start);

// Whether a frame may be an Info frame of a stream joined to the one before
// (concatenated files): no granule carries main data, as encoders write it.
bool mayBeJoinedInfoFrame(const SideInfo& sideInfo, int32_t channels);

// The frame's Info header, from its first bytes and the main data that
// loadFrame stored from reservoir position storedFrom on. A frame whose
// first bytes were not captured is read with its header rebuilt and its
// side information taken as zero: the encoder tag's CRC then tells whether
// that was right.
InfoTag readFrameTag(DecoderInstance& instance, FrameStartBytes start, int32_t storedFrom,
                     int32_t mainDataBytes);

}  // namespace velophon
