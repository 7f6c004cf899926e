// SPDX-License-Identifier: MIT
#include "input/frame_check.h"

#include "decode/stream_tables.h"

namespace velophon {

namespace {

constexpr int32_t versionCode(uint32_t header)
{
    return static_cast<int32_t>(header >> 19 & 3);
}  // 3: MPEG-1
constexpr int32_t layerOf(uint32_t header)
{
    return 4 - static_cast<int32_t>(header >> 17 & 3);
}
constexpr int32_t bitrateIndexOf(uint32_t header)
{
    return static_cast<int32_t>(header >> 12 & 15);
}
constexpr int32_t rateIndexOf(uint32_t header)
{
    return static_cast<int32_t>(header >> 10 & 3);
}

}  // namespace

bool isFrameHeader(uint32_t header)
{
    return (header & 0xFFE00000u) == 0xFFE00000u && versionCode(header) != 1 && layerOf(header) <= 3 &&
           bitrateIndexOf(header) != 15 && rateIndexOf(header) != 3;
}

int32_t frameLengthOf(uint32_t header)
{
    // Refused headers must stop here, since layer 4 or a reserved index would otherwise go on into
    // the table lookups below.
    if (!isFrameHeader(header) || bitrateIndexOf(header) == 0) return 0;
    const int32_t row = versionBitsRow(versionCode(header));
    const int32_t layer = layerOf(header);
    // The layer is 1..3 here, so layer - 1 is 0..2; 0xFFFB9064 gives layer 3, bit-rate index 9,
    // rate index 0, padding 0.
    return frameBytesFor(row, layer, streamBitratesKbps[row][layer - 1][bitrateIndexOf(header)],
                         streamSampleRatesHz[row][rateIndexOf(header)],
                         static_cast<int32_t>(header >> 9 & 1));
}

}  // namespace velophon
