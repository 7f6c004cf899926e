// SPDX-License-Identifier: MIT
// Layer III scale-factor band boundaries, per sampling rate.
#pragma once

#include <cstdint>

namespace velophon {

struct ScaleFactorBands {
    int32_t longBound[23];   // starts of long bands 0..21, then 576
    int32_t shortBound[14];  // starts of short bands 0..12 within one window, then 192
    int32_t mixedLongBands;  // long bands of a mixed block, before its short bands from band 3
};

// Indexed by the rate table index: 3 * version row + sampleRateIndex, so
// 0..2 are 44.1, 48 and 32 kHz (MPEG-1), 3..5 22.05, 24 and 16 kHz (MPEG-2),
// 6..8 11.025, 12 and 8 kHz (MPEG-2.5). There is no row for the reserved
// sampling-rate index 3: such frames are not decoded.
constexpr int32_t rateTables = 9;
extern const ScaleFactorBands scaleFactorBands[rateTables];

}  // namespace velophon
