// SPDX-License-Identifier: MIT
// The fields of an MPEG audio frame header that the system layer needs to
// recognise frames, step from one to the next and measure time.
#pragma once

#include <cstdint>

namespace lombrix {

enum class MpegVersion : uint8_t { mpeg1, mpeg2, mpeg25 };

struct AudioFrameHeader {
    MpegVersion version = MpegVersion::mpeg1;
    int32_t layer = 0;        // 1..3
    int32_t bitrateKbps = 0;  // 0 for free format
    int32_t sampleRateHz = 0;
    int32_t padding = 0;
    int32_t channels = 0;  // 1 or 2
    bool crcPresent = false;
    int32_t frameBytes = 0;  // 0 for free format (not computable from the header)
    int32_t samplesPerFrame = 0;
    uint16_t pattern = 0;  // the first two header bytes
};

// Parses four header bytes; false unless they form a valid header (sync,
// version other than reserved, layer I..III, bit-rate index not 15, known rate).
bool parseAudioFrameHeader(const uint8_t* bytes, AudioFrameHeader& header);

// Two headers belong to the same stream: version, layer and rate agree.
bool sameStream(const AudioFrameHeader& a, const AudioFrameHeader& b);

}  // namespace lombrix
