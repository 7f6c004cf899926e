// SPDX-License-Identifier: MIT
// The tables of the frame header's indices: bit rates and sampling rates of
// MPEG-1, MPEG-2 (the lower sampling rates) and MPEG-2.5.
#pragma once

#include <cstdint>

namespace velophon {

// Row of each version in the tables below.
constexpr int32_t mpeg1Row = 0;
constexpr int32_t mpeg2Row = 1;
constexpr int32_t mpeg25Row = 2;

// The row of a version as the decoder names it: 1, 2, or 25 for MPEG-2.5.
constexpr int32_t versionRow(int32_t version)
{
    return version == 2 ? mpeg2Row : version == 25 ? mpeg25Row : mpeg1Row;
}
// The row of the header's two version bits: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
// (1, reserved, reads as MPEG-2.5).
constexpr int32_t versionBitsRow(int32_t bits)
{
    return bits == 3 ? mpeg1Row : bits == 2 ? mpeg2Row : mpeg25Row;
}

// kbit/s by version row, layer - 1 and bitrateIndex; free format (0) and the
// forbidden index 15 read as 0.
extern const int32_t streamBitratesKbps[3][3][16];
// Hz by version row and sampleRateIndex; the reserved index 3 reads as 0.
extern const int32_t streamSampleRatesHz[3][4];

// The bytes of a frame with its padding bit: Layer I in 4-byte slots of 384
// samples, Layer III at the lower rates 576 samples, the others 1152 (a
// sample frame's share of the bit rate: samples / 8 bytes per bit/s). 0 for
// free format and for a rate of 0.
constexpr int32_t frameBytesFor(int32_t row, int32_t layer, int32_t kbps, int32_t rateHz, int32_t padding)
{
    if (kbps <= 0 || rateHz <= 0) return 0;
    if (layer == 1) return (12000 * kbps / rateHz + padding) * 4;
    const int32_t bytesPerKbps = layer == 3 && row != mpeg1Row ? 72000 : 144000;
    return bytesPerKbps * kbps / rateHz + padding;
}

}  // namespace velophon
