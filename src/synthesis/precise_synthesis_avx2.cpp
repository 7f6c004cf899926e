// SPDX-License-Identifier: MIT
// The precise synthesis eight values at a time with AVX2 (no FMA: a fused
// product would round differently from the plain form). Compiled for AVX2 by
// a target attribute and chosen at run time only where the processor has it.
#include "synthesis/precise_synthesis.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include "synthesis/precise_window.h"

#define VELOPHON_AVX2 __attribute__((target("avx2")))

namespace velophon {

namespace {

VELOPHON_AVX2 __m256 reversed(__m256 v)
{
    // This permute moves lanes across the 128-bit halves, so lane 0 really receives lane 7; an
    // in-lane shuffle would reverse each half separately.
    return _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

VELOPHON_AVX2 __m256 negated(__m256 v)
{
    // Flipping the sign bit also turns +0 into -0, which subtracting from zero would not do.
    return _mm256_xor_ps(v, _mm256_set1_ps(-0.0f));
}

VELOPHON_AVX2 __m256 cleaned(__m256 v)
{
    const __m256 limit = _mm256_set1_ps(preciseInputLimit);
    // Must precede the clamp: max returns its second operand when either is NaN, so a NaN would
    // otherwise end up as -32768 instead of 0.
    v = _mm256_and_ps(v, _mm256_cmp_ps(v, v, _CMP_ORD_Q));
    return _mm256_min_ps(_mm256_max_ps(v, negated(limit)), limit);
}

}  // namespace

VELOPHON_AVX2 void preciseHistoryAvx2(const float* samples, float* h, int32_t p, float* y)
{
    const PreciseTables& tables = preciseTables();
    __m256 x[4];
    for (int i = 0; i < 4; ++i) x[i] = cleaned(_mm256_loadu_ps(samples + 8 * i));

    alignas(32) float pairs[32];
    for (int i = 0; i < 2; ++i) {
        // For i = 0, samples 0..7 meet samples 31..24, so lane k pairs x[k] with x[31 - k].
        const __m256 mirror = reversed(x[3 - i]);
        const __m256 s = _mm256_add_ps(x[i], mirror);
        const __m256 d = _mm256_sub_ps(x[i], mirror);
        // Unpacks work within 128-bit halves: k = 0, 1, 4, 5 and 2, 3, 6, 7.
        const __m256 low = _mm256_unpacklo_ps(d, s), high = _mm256_unpackhi_ps(d, s);
        // Selector 0x20 joins the two lower halves (k = 0..3) and 0x31 the upper ones (k = 4..7),
        // restoring ascending k.
        _mm256_store_ps(pairs + 16 * i, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_store_ps(pairs + 16 * i + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }

    __m256 sums[4];
    {
        // Copying d[k] and s[k] as one 64-bit unit puts d in even lanes and s in odd lanes,
        // matching the parity of the matrix rows.
        const __m256 z = _mm256_castpd_ps(_mm256_broadcast_sd(reinterpret_cast<const double*>(pairs)));
        for (int q = 0; q < 4; ++q) sums[q] = _mm256_mul_ps(_mm256_load_ps(tables.columns[0] + 8 * q), z);
    }
    for (int k = 1; k < 16; ++k) {
        const __m256 z =
            _mm256_castpd_ps(_mm256_broadcast_sd(reinterpret_cast<const double*>(pairs + 2 * k)));
        for (int q = 0; q < 4; ++q)
            sums[q] = _mm256_add_ps(sums[q], _mm256_mul_ps(_mm256_load_ps(tables.columns[k] + 8 * q), z));
    }

    float* v = h + p;
    // Writes V[17..48]; the whole block covers h[p..p + 63], so p must not exceed 960.
    for (int q = 0; q < 4; ++q) _mm256_storeu_ps(v + 17 + 8 * q, sums[q]);
    v[16] = 0.0f;
    _mm256_storeu_ps(v, negated(reversed(sums[1])));
    _mm256_storeu_ps(v + 8, negated(reversed(sums[0])));
    // Lane 0 rewrites V[48] with its own value; the rest mirror V[47..41] into V[49..55].
    _mm256_storeu_ps(v + 48, reversed(sums[3]));
    _mm256_storeu_ps(v + 56, reversed(sums[2]));

    const float* window = tables.window;
    for (int j = 0; j < 32; j += 8) {
        // Only the start index wraps, so p must be a multiple of 8 to keep a load from running
        // past the ring. With p = 960 and j = 8, the second load starts at 1064 & 1023 = 40.
        __m256 first =
            _mm256_mul_ps(_mm256_loadu_ps(h + ((p + j) & (historySize - 1))), _mm256_load_ps(window + j));
        __m256 second = _mm256_mul_ps(_mm256_loadu_ps(h + ((p + 96 + j) & (historySize - 1))),
                                      _mm256_load_ps(window + 32 + j));
        // The two running sums stay separate until the end, because regrouping the additions would
        // change the rounding.
        for (int k = 1; k < 8; ++k) {
            first = _mm256_add_ps(first,
                                  _mm256_mul_ps(_mm256_loadu_ps(h + ((p + j + 128 * k) & (historySize - 1))),
                                                _mm256_load_ps(window + 64 * k + j)));
            second = _mm256_add_ps(
                second, _mm256_mul_ps(_mm256_loadu_ps(h + ((p + 96 + j + 128 * k) & (historySize - 1))),
                                      _mm256_load_ps(window + 64 * k + 32 + j)));
        }
        _mm256_storeu_ps(y + j, _mm256_add_ps(first, second));
    }
}

}  // namespace velophon

#endif
