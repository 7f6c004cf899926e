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

// The header as at load: 16-bit PCM, 2 channels, 44100 Hz, both sizes 0.
constexpr std::array<uint8_t, plainHeaderSize> loadWavHeader()
{
    std::array<uint8_t, plainHeaderSize> header = plainWaveHeader(wavePcmTag, 2, 44100, 16, 0);
    detail::putLittleEndian(header, plainSizeFields.riffSize, 0, 4);
    return header;
}

struct WavCapture {
    std::array<uint8_t, plainHeaderSize> wavHeader = loadWavHeader();
    // In the 24-bit and float output formats files take this header instead
    // (WAVE_FORMAT_EXTENSIBLE), kept in step with the output format too.
    bool extensible = false;
    std::array<uint8_t, extensibleHeaderSize> extensibleHeader{};
    std::atomic<platform::HFILE> captureHandle{-1};
    std::atomic<uint32_t> captureBytes{0};   // bytes counted since the last writeWavHeader
    std::atomic<int32_t> captureWriting{0};  // a capture write is in progress
};

void writeWavHeader(platform::HFILE file);
void captureWrite(platform::HFILE file, const void* data, uint32_t bytes);
// Appends a filled area to the running capture, if any.
void captureFill(const int16_t* area, uint32_t bytes);
// Patches the data and RIFF sizes; the file is not closed.
void finishWavFile(platform::HFILE file);
// Fills slot 0 and appends its PCM to the file: the bytes appended.
int32_t decodeBlockToFile(platform::HFILE file);

}  // namespace velophon
