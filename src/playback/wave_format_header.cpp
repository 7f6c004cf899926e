// SPDX-License-Identifier: MIT
#include "playback/wave_format_header.h"

namespace velophon {

// Lays out the whole header at fixed offsets: the RIFF start, a 40-byte format chunk, a 4-byte
// fact chunk and the head of the data chunk, after which the samples follow directly.
std::array<uint8_t, extensibleHeaderSize> extensibleWaveHeader(bool floatSamples, int32_t channels,
                                                               uint32_t rate, uint32_t dataBytes)
{
    using detail::putText;
    std::array<uint8_t, extensibleHeaderSize> header{};
    auto put = [&header](int offset, uint32_t value, int bytes) {
        detail::putLittleEndian(header, offset, value, bytes);
    };
    const uint32_t bits = floatSamples ? 32 : 24;
    // Two channels of 24 bits give 2 * 24 / 8 = 6 bytes per sample frame, of floats 8. The channel
    // count must not be 0, since the fact chunk's value is divided by this.
    const uint32_t blockAlign = static_cast<uint32_t>(channels) * bits / 8;
    putText(header, 0, "RIFF");
    put(4, dataBytes + extensibleSizeFields.riffOverhead, 4);
    putText(header, 8, "WAVE");
    putText(header, 12, "fmt ");
    put(16, 40, 4);      // format chunk size
    put(20, 0xFFFE, 2);  // WAVE_FORMAT_EXTENSIBLE
    put(22, static_cast<uint32_t>(channels), 2);
    put(24, rate, 4);
    put(28, rate * blockAlign, 4);
    put(32, blockAlign, 2);
    put(34, bits, 2);
    // The 22 bytes are valid bits (2), channel mask (4) and GUID (16); with the 18 bytes before
    // them they make the chunk's 40.
    put(36, 22, 2);    // extension size
    put(38, bits, 2);  // valid bits
    put(40, channels == 1 ? 0x4 : 0x3, 4);
    // Sub-format GUID: 0000000X-0000-0010-8000-00AA00389B71, X = 1 PCM, 3 IEEE float.
    const uint8_t guid[16] = {floatSamples ? uint8_t{3} : uint8_t{1},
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
    // A GUID's first three fields are stored little-endian, so 0010 becomes 10 00; the last eight
    // bytes keep their written order.
    for (int i = 0; i < 16; ++i) header[44 + i] = guid[i];
    putText(header, 60, "fact");
    put(64, 4, 4);
    put(extensibleSizeFields.frameCount, dataBytes / blockAlign, 4);
    putText(header, 72, "data");
    put(extensibleSizeFields.dataSize, dataBytes, 4);
    return header;
}

}  // namespace velophon
