// SPDX-License-Identifier: MIT
#include "platform/wave_formats.h"

#include <algorithm>
#include <cstring>

namespace velophon::platform {

// Tests tag and width first, then channels, then the derived sizes, so a format whose fields
// contradict each other fails too.
bool isPlainPcm(const WAVEFORMATEX& format)
{
    // 8, 16 or 24-bit integers, or 32-bit floats.
    const bool integer =
        format.wFormatTag == WAVE_FORMAT_PCM &&
        (format.wBitsPerSample == 8 || format.wBitsPerSample == 16 || format.wBitsPerSample == 24);
    const bool floats = format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && format.wBitsPerSample == 32;
    if (!integer && !floats) return false;
    if (format.nChannels != 1 && format.nChannels != 2) return false;
    // Passing this leaves nBlockAlign between 1 (8-bit mono) and 8 (stereo float), so the byte
    // rate product below cannot overflow.
    if (format.nBlockAlign != format.nChannels * format.wBitsPerSample / 8) return false;
    if (format.nSamplesPerSec < 1000 || format.nSamplesPerSec > 384000) return false;
    return format.nAvgBytesPerSec == format.nSamplesPerSec * format.nBlockAlign;
}

DWORD formatBitsOfShape(WORD channels, WORD bitsPerSample)
{
    // Within each rate's group of four: mono 8, stereo 8, mono 16, stereo 16.
    DWORD shape = (channels == 2 ? 1u : 0u) + (bitsPerSample == 16 ? 2u : 0u);
    // Stereo 16-bit gives shape 3 and bit 0x8, which the next line repeats for the three rates as
    // 0x888.
    DWORD one = 1u << shape;
    return one | (one << 4) | (one << 8);
}

DWORD standardFormatBit(const WAVEFORMATEX& format)
{
    int group = format.nSamplesPerSec == 11025   ? 0
                : format.nSamplesPerSec == 22050 ? 1
                : format.nSamplesPerSec == 44100 ? 2
                                                 : -1;
    if (group < 0) return 0;
    // At 44100 Hz the mask is 0xF00, so 0x888 leaves 0x800, WAVE_FORMAT_4S16.
    return formatBitsOfShape(format.nChannels, format.wBitsPerSample) & (0xFu << (4 * group));
}

void copyDeviceName(WAVEOUTCAPSA& caps, const std::string& name)
{
    std::memset(caps.szPname, 0, sizeof caps.szPname);
    // At most 31 of the 32 bytes are copied, so the last zero always ends the string.
    std::memcpy(caps.szPname, name.data(), std::min(name.size(), sizeof caps.szPname - 1));
}

}  // namespace velophon::platform
