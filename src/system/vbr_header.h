// SPDX-License-Identifier: MIT
// The frame count, byte count and seek table that encoders of variable
// bit-rate streams store in the first frame ("Xing" or "Info" after the side
// information, "VBRI" 32 bytes after the header).
#pragma once

#include <cstdint>

#include "system/frame_scan.h"
#include "system/input_file.h"

namespace lombrix {

struct VbrHeader {
    bool present = false;
    uint32_t frames = 0;  // 0 when not given
    uint32_t bytes = 0;   // 0 when not given
    bool hasToc = false;
    uint8_t toc[100] = {};  // Xing: byte position at each percent of the time, in 1/256 of the bytes
    // The encoder tag behind a Xing/Info header, when its CRC matched: the
    // samples the encoder put before and after the source.
    bool encoderTag = false;
    int32_t encoderDelay = 0;
    int32_t encoderPadding = 0;
    // The encoder tag's ReplayGain, in tenths of a dB (see InfoTag).
    bool hasTrackGain = false;
    int32_t trackGainTenths = 0;
    bool hasAlbumGain = false;
    int32_t albumGainTenths = 0;
};

// Reads the header from the frame at first; present stays false when there is none.
VbrHeader readVbrHeader(const InputFile& file, const ElementaryStream& stream, const FrameAt& first);

}  // namespace lombrix
