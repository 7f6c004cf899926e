// SPDX-License-Identifier: MIT
#include "playback/wave_format_header.h"

namespace velophon {

namespace {

void put(std::array<uint8_t, extensibleHeaderSize>& header, int offset, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) header[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::array<uint8_t, extensibleHeaderSize> extensibleWaveHeader(SampleFormat format, int32_t channels,
                                                               uint32_t rate, uint32_t dataBytes)
{
    std::array<uint8_t, extensibleHeaderSize> header{};
    const uint32_t bits = static_cast<uint32_t>(bitsPerSampleOf(format));
    const uint32_t blockAlign = static_cast<uint32_t>(channels) * bits / 8;
    auto text = [&](int offset, const char* four) {
        for (int i = 0; i < 4; ++i) header[offset + i] = static_cast<uint8_t>(four[i]);
    };
    text(0, "RIFF");
    put(header, 4, dataBytes + extensibleRiffOverhead, 4);
    text(8, "WAVE");
    text(12, "fmt ");
    put(header, 16, 40, 4);      // format chunk size
    put(header, 20, 0xFFFE, 2);  // WAVE_FORMAT_EXTENSIBLE
    put(header, 22, static_cast<uint32_t>(channels), 2);
    put(header, 24, rate, 4);
    put(header, 28, rate * blockAlign, 4);
    put(header, 32, blockAlign, 2);
    put(header, 34, bits, 2);
    put(header, 36, 22, 2);    // extension size
    put(header, 38, bits, 2);  // valid bits
    put(header, 40, channels == 1 ? 0x4 : 0x3, 4);
    // Sub-format GUID: 0000000X-0000-0010-8000-00AA00389B71, X = 1 PCM, 3 IEEE float.
    const uint8_t guid[16] = {format == SampleFormat::F32 ? uint8_t{3} : uint8_t{1},
                              0,
                              0,
                              0,
                              0,
                              0,
                              0x10,
                              0,
                              0x80,
                              0,
                              0,
                              0xAA,
                              0,
                              0x38,
                              0x9B,
                              0x71};
    for (int i = 0; i < 16; ++i) header[44 + i] = guid[i];
    text(60, "fact");
    put(header, 64, 4, 4);
    put(header, 68, dataBytes / blockAlign, 4);
    text(72, "data");
    put(header, 76, dataBytes, 4);
    return header;
}

}  // namespace velophon
