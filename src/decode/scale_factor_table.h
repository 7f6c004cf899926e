// SPDX-License-Identifier: MIT
// The scale-factor multipliers of Layers I and II.
#pragma once

#include <array>

namespace velophon {

// 2.0 x 2^(-i/3) for i = 0..62 in single precision; 1.0e-20 at 63, the index
// that unallocated subbands carry.
extern const std::array<float, 64> ScaleFactorTable;

}  // namespace velophon
