// SPDX-License-Identifier: MIT
// The synthesis window D[0..511] and the matrix coefficients of the
// floating-point synthesis, both in single precision.
#pragma once

#include <cstdint>

namespace velophon {

// D[i] x 2^16: every coefficient of the standard is a whole multiple of 2^-16.
extern const int32_t preciseWindowUnits[512];

struct PreciseTables {
    // D[i] in natural order, exact (k / 65536 needs no rounding).
    alignas(64) float window[512];
    // The matrix rows of V[17..48], 16 inputs each: row r (V[17 + r]) multiplies
    // d[k] = x[k] - x[31 - k] when r is even (V odd) and s[k] = x[k] + x[31 - k]
    // when r is odd, by cos((33 + r)(2k + 1) pi / 64) rounded to single precision.
    alignas(64) float rows[32][16];
    // The same coefficients by input: columns[k][r] = rows[r][k], for the
    // vector forms, which compute eight or four rows at once.
    alignas(64) float columns[16][32];
};

// Built once, on first use.
const PreciseTables& preciseTables();

}  // namespace velophon
