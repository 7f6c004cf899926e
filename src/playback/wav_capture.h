// SPDX-License-Identifier: MIT
// WAVE files of decoded PCM: the 44-byte header kept in step with the output
// format, the capture that runs beside playback, and decoding into a file.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/os_services.h"
#include "playback/wave_format_header.h"

namespace velophon {

constexpr int wavHeaderSize = 44;

// The header as at load: PCM, 2 channels, 44100 Hz, sizes 0.
constexpr std::array<uint8_t, wavHeaderSize> loadWavHeader()
{
    return {'R',  'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
            ' ',  16,  0,   0,   0,  1, 0,   2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1,
            0x02, 0,   4,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
}

struct WavCapture {
    std::array<uint8_t, wavHeaderSize> wavHeader = loadWavHeader();
    // In the 24-bit and float output formats files take this header instead
    // (WAVE_FORMAT_EXTENSIBLE), kept in step with the output format too.
    bool extensible = false;
    std::array<uint8_t, extensibleHeaderSize> extensibleHeader{};
    std::atomic<platform::HFILE> captureHandle{-1};
    std::atomic<uint32_t> captureBytes{0};   // bytes counted since the last writeWavHeader
    std::atomic<int32_t> captureWriting{0};  // a capture write is in progress
};

// Stores a little-endian value into the header.
void putWavField(int offset, uint32_t value, int bytes);

void writeWavHeader(platform::HFILE file);
void captureWrite(platform::HFILE file, const void* data, uint32_t bytes);
// Appends a filled area to the running capture, if any.
void captureFill(const int16_t* area, uint32_t bytes);
// Patches the data and RIFF sizes; the file is not closed.
void finishWavFile(platform::HFILE file);
// Fills slot 0 and appends its PCM to the file: the bytes appended.
int32_t decodeBlockToFile(platform::HFILE file);

}  // namespace velophon
