// SPDX-License-Identifier: MIT
// The header of WAVE files in the 24-bit and float output formats:
// WAVE_FORMAT_EXTENSIBLE with a fact chunk (the number of sample frames), as
// common tools write them, 80 bytes up to the data. The 16-bit output keeps
// the 44-byte PCM header of the capture.
#pragma once

#include <array>
#include <cstdint>

#include "synthesis/precise_synthesis.h"

namespace velophon {

constexpr int extensibleHeaderSize = 80;
// Where the sizes go: the data size at 76, the frame count of the fact chunk
// at 68, the RIFF size (data + 72) at 4.
constexpr int extensibleDataSizeOffset = 76;
constexpr int extensibleFrameCountOffset = 68;
constexpr uint32_t extensibleRiffOverhead = extensibleHeaderSize - 8;

// 24-bit: 3-byte PCM samples; F32: IEEE float samples. Mono is the front
// centre speaker, two channels front left and right.
std::array<uint8_t, extensibleHeaderSize> extensibleWaveHeader(SampleFormat format, int32_t channels,
                                                               uint32_t rate, uint32_t dataBytes);

}  // namespace velophon
