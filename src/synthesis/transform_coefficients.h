// SPDX-License-Identifier: MIT
// Coefficients of the synthesis matrix stage in 16-bit fixed point.
#pragma once

#include <cstdint>

namespace velophon {

// c(i, k) = trunc(16384 cos((16 + i)(2k + 1) pi / 64)): the factor of reduced
// input k in history value V[i]. Row r of each group is one output value:
//   t: V[48 - 4r], inputs t[0..7]   (r = 0..7: V[48], V[44], ..., V[20])
//   u: V[46 - 4r], inputs u[0..7]   (V[46], V[42], ..., V[18])
//   d: V[47 - 2r], inputs d[0..15]  (V[47], V[45], ..., V[17])
struct TransformCoefficients {
    int16_t t[8][8];
    int16_t u[8][8];
    int16_t d[16][16];
};

// Computed on the first call.
const TransformCoefficients& transformCoefficients();

// c(i, k) itself.
int16_t transformCoefficient(int i, int k);

}  // namespace velophon
