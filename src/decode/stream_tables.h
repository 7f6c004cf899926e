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

// kbit/s by version row, layer - 1 and bitrateIndex; free format (0) and the
// forbidden index 15 read as 0.
extern const int32_t streamBitratesKbps[3][3][16];
// Hz by version row and sampleRateIndex; the reserved index 3 reads as 0.
extern const int32_t streamSampleRatesHz[3][4];

}  // namespace velophon
