// SPDX-License-Identifier: MIT
// Format questions every wave-output backend asks alike.
#pragma once

#include <string>

#include "platform/wave_out.h"

namespace velophon::platform {

// Well-formed PCM the service plays: 8, 16 or 24-bit integers or 32-bit
// floats, 1 or 2 channels, consistent block size and byte rate.
bool isPlainPcm(const WAVEFORMATEX& format);
// The WAVE_FORMAT_* bit of a format at 11025/22050/44100 Hz, else 0.
DWORD standardFormatBit(const WAVEFORMATEX& format);
// The WAVE_FORMAT_* bits of every rate with this channel count and width.
DWORD formatBitsOfShape(WORD channels, WORD bitsPerSample);
// szPname filled from a name, cut to fit.
void copyDeviceName(WAVEOUTCAPSA& caps, const std::string& name);

}  // namespace velophon::platform
