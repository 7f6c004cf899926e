// SPDX-License-Identifier: MIT
// The inverse MDCT in vector form: the same double-precision sums in the same
// order as imdct, computed for many outputs at once, and a subband of zeros
// skipped (its output is +0 throughout in either form). Gives exactly imdct's
// values.
//
// The cosine rows of the transform come in mirrored pairs: row 17 - i is the
// negation of row i and row 53 - i equals row i (short: 5 - i and 17 - i),
// exactly in the stored float tables. Only the first row of each pair is
// summed: negating every product negates every rounded partial sum, and a
// sum that starts at +0.0 is never -0.0, so the mirrored sum is exactly
// 0.0 - sum.
#pragma once

#include <cstdint>

namespace velophon {

// Portable form (SSE2 on x86-64).
void imdctVector(const float in[18], float out[36], uint32_t blockType);
#if defined(__x86_64__)
// The same compiled for AVX2 with fused multiply-adds (a float times a float
// is exact in double, so fusing changes no sum).
void imdctVectorAvx2(const float in[18], float out[36], uint32_t blockType);

// The hybrid filterbank of two subbands with long windows (block types other
// than 2) at once: each subband's imdct, its first half plus kept (the
// overlap values) into out, its second half into kept; exactly the values of
// imdct followed by the overlap addition. Needs AVX2 and FMA.
void hybridLongPairAvx2(const float* in0, const float* in1, float* out0, float* out1, float* kept0,
                        float* kept1, uint32_t blockType0, uint32_t blockType1);
// The same for one subband with short windows (block type 2).
void hybridShortAvx2(const float* in, float* out, float* kept);
// The same for four neighbouring subbands with long windows of one block
// type, with AVX-512: in, out and kept hold the four subbands' 18 values one
// after another. Needs AVX-512 F and VL besides what the pairs need.
void hybridLongQuadAvx512(const float* in, float* out, float* kept, uint32_t blockType);
#endif

}  // namespace velophon
