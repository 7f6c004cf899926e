// SPDX-License-Identifier: MIT
#include "input/frame_check.h"

#include "decode/stream_tables.h"

namespace velophon {

namespace {

constexpr int32_t versionCode(uint32_t header) { return static_cast<int32_t>(header >> 19 & 3); }  // 3: MPEG-1
constexpr int32_t layerOf(uint32_t header) { return 4 - static_cast<int32_t>(header >> 17 & 3); }
constexpr int32_t bitrateIndexOf(uint32_t header) { return static_cast<int32_t>(header >> 12 & 15); }
constexpr int32_t rateIndexOf(uint32_t header) { return static_cast<int32_t>(header >> 10 & 3); }

}  // namespace

bool isFrameHeader(uint32_t header)
{
    return (header & 0xFFE00000u) == 0xFFE00000u && versionCode(header) != 1 && layerOf(header) <= 3 &&
           bitrateIndexOf(header) != 15 && rateIndexOf(header) != 3;
}

int32_t frameLengthOf(uint32_t header)
{
    if (!isFrameHeader(header) || bitrateIndexOf(header) == 0) return 0;
    const int32_t version = versionCode(header);
    const int32_t layer = layerOf(header);
    const bool mpeg1 = version == 3;
    const int32_t row = mpeg1 ? mpeg1Row : version == 2 ? mpeg2Row : mpeg25Row;
    const int32_t kbps = streamBitratesKbps[row][layer - 1][bitrateIndexOf(header)];
    const int32_t rate = streamSampleRatesHz[row][rateIndexOf(header)];
    const int32_t padding = static_cast<int32_t>(header >> 9 & 1);
    // Layer I counts 4-byte slots of 12 x 32 samples; Layer III at the lower
    // rates has 576 samples a frame, the others 1152: bytes of samples / 8.
    if (layer == 1) return (12 * kbps * 1000 / rate + padding) * 4;
    const int32_t bytesPerKbps = layer == 3 && !mpeg1 ? 72 : 144;
    return bytesPerKbps * kbps * 1000 / rate + padding;
}

}  // namespace velophon
