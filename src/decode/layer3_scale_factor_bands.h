// Layer III scale-factor band boundaries, per sampling rate.
#pragma once

#include <cstdint>

namespace velophon {

struct ScaleFactorBands {
    int32_t longBound[23];   // starts of long bands 0..21, then 576
    int32_t shortBound[14];  // starts of short bands 0..12 within one window, then 192
};

// Indexed by sampleRateIndex 0 (44.1 kHz), 1 (48 kHz), 2 (32 kHz). There is no
// row for the reserved index 3: such frames are not decoded.
extern const ScaleFactorBands scaleFactorBands[3];

}  // namespace velophon
