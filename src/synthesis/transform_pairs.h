// SPDX-License-Identifier: MIT
// The matrix-stage coefficients arranged for 16-bit multiply-adds: the two
// coefficients of one output for two adjacent reduced inputs side by side,
// so that a broadcast input pair meets one output per 32-bit lane.
#pragma once

#include <cstdint>

namespace velophon {

// Outputs run in ascending history order, so that the packed results
// interleave straight into V[17..48]:
//   t: output q is V[20 + 4q], u: output q is V[18 + 4q]  (q = 0..7)
//   d: output m is V[17 + 2m]                              (m = 0..15)
// Entry [n][o] holds c(i(o), 2n) and c(i(o), 2n + 1) for input pair n.
struct TransformPairs {
    alignas(32) int16_t t[4][8][2];
    alignas(32) int16_t u[4][8][2];
    alignas(32) int16_t d[8][16][2];
};

extern const TransformPairs transformPairs;

}  // namespace velophon
