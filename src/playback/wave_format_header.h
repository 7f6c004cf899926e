// SPDX-License-Identifier: MIT
// The headers of the WAVE files the library writes, and where they keep their
// sizes. 16-bit output (and what the wav: device records) takes the 44-byte
// header of WAVE_FORMAT_PCM or WAVE_FORMAT_IEEE_FLOAT; the capture and the
// conversion of 24-bit and float output take WAVE_FORMAT_EXTENSIBLE with a
// fact chunk (the number of sample frames), as common tools write them, 80
// bytes up to the data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velophon {

constexpr int plainHeaderSize = 44;
constexpr int extensibleHeaderSize = 80;

// Where a header keeps its sizes: the RIFF size (the data's bytes plus
// riffOverhead), the data size and, in the extensible header, the fact
// chunk's sample frames (-1: none).
struct WaveSizeFields {
    int riffSize;
    int dataSize;
    int frameCount;
    uint32_t riffOverhead;
};
constexpr WaveSizeFields plainSizeFields{4, 40, -1, plainHeaderSize - 8};
constexpr WaveSizeFields extensibleSizeFields{4, 76, 68, extensibleHeaderSize - 8};

namespace detail {
template <std::size_t Size>
constexpr void putLittleEndian(std::array<uint8_t, Size>& header, int offset, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) header[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}
template <std::size_t Size>
constexpr void putText(std::array<uint8_t, Size>& header, int offset, const char* four)
{
    for (int i = 0; i < 4; ++i) header[offset + i] = static_cast<uint8_t>(four[i]);
}
}  // namespace detail

constexpr uint16_t wavePcmTag = 1;
constexpr uint16_t waveFloatTag = 3;

// The 44-byte header: formatTag (wavePcmTag or waveFloatTag), the channels,
// the rate, the bits of one sample, the data's bytes.
constexpr std::array<uint8_t, plainHeaderSize> plainWaveHeader(uint16_t formatTag, int32_t channels,
                                                               uint32_t rate, int32_t bits,
                                                               uint32_t dataBytes)
{
    std::array<uint8_t, plainHeaderSize> header{};
    const uint32_t blockAlign = static_cast<uint32_t>(channels * bits / 8);
    detail::putText(header, 0, "RIFF");
    detail::putLittleEndian(header, 4, dataBytes + plainSizeFields.riffOverhead, 4);
    detail::putText(header, 8, "WAVE");
    detail::putText(header, 12, "fmt ");
    detail::putLittleEndian(header, 16, 16, 4);  // format chunk size
    detail::putLittleEndian(header, 20, formatTag, 2);
    detail::putLittleEndian(header, 22, static_cast<uint32_t>(channels), 2);
    detail::putLittleEndian(header, 24, rate, 4);
    detail::putLittleEndian(header, 28, rate * blockAlign, 4);
    detail::putLittleEndian(header, 32, blockAlign, 2);
    detail::putLittleEndian(header, 34, static_cast<uint32_t>(bits), 2);
    detail::putText(header, 36, "data");
    detail::putLittleEndian(header, 40, dataBytes, 4);
    return header;
}

// The extensible header: 24-bit (3-byte PCM samples) or 32-bit float
// samples. Mono is the front centre speaker, two channels front left and
// right.
std::array<uint8_t, extensibleHeaderSize> extensibleWaveHeader(bool floatSamples, int32_t channels,
                                                               uint32_t rate, uint32_t dataBytes);

// The four little-endian bytes of a size field.
constexpr std::array<uint8_t, 4> sizeFieldBytes(uint32_t value)
{
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

}  // namespace velophon
