// SPDX-License-Identifier: MIT
// Inverse MDCT of one subband of a Layer III granule, windowed by block type.
#pragma once

#include <cstdint>

namespace velophon {

// Transforms 18 spectral values into 36 windowed time values.
// blockType 0, 1, 3: one long transform, out[i] = window[blockType][i] *
//   sum over m of in[m] * longCosine[i][m].
// blockType 2: three short transforms of the interleaved windows
//   (in[j + 3m] is line m of window j), overlapped at 6 + 6j; out[0..5] and
//   out[30..35] are 0.
// Sums are formed in double in the order of m and rounded to float once, after
// the window multiply.
void imdct(const float in[18], float out[36], uint32_t blockType);

}  // namespace velophon
