// SPDX-License-Identifier: MIT
// The precise synthesis sixteen values at a time with AVX-512 F (no FMA, as
// in every form). Compiled by a target attribute and chosen at run time only
// where the processor has it.
#include "synthesis/precise_synthesis.h"

#if defined(__x86_64__)

#include <immintrin.h>

// GCC 12's headers leave the pass-through operand of these float intrinsics
// undefined on purpose, and then warn about it where they are inlined.
#pragma GCC diagnostic ignored "-Wuninitialized"

#include "synthesis/precise_window.h"

#define VELOPHON_AVX512 __attribute__((target("avx512f")))

namespace velophon {

namespace {

VELOPHON_AVX512 __m512 reversed(__m512 v)
{
    return _mm512_permutexvar_ps(_mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), v);
}

VELOPHON_AVX512 __m512 negated(__m512 v)
{
    return _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(v), _mm512_set1_epi32(INT32_MIN)));
}

VELOPHON_AVX512 __m512 cleaned(__m512 v)
{
    const __m512 limit = _mm512_set1_ps(preciseInputLimit);
    const __mmask16 ordered = _mm512_cmp_ps_mask(v, v, _CMP_ORD_Q);
    v = _mm512_maskz_mov_ps(ordered, v);
    return _mm512_min_ps(_mm512_max_ps(v, negated(limit)), limit);
}

// The two floats at pair, repeated eight times.
VELOPHON_AVX512 __m512 pairAt(const float* pair)
{
    const __m128i bits = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pair));
    return _mm512_castpd_ps(_mm512_broadcastsd_pd(_mm_castsi128_pd(bits)));
}

}  // namespace

VELOPHON_AVX512 void preciseHistoryAvx512(const float* samples, float* h, int32_t p, float* y)
{
    const PreciseTables& tables = preciseTables();
    const __m512 low = cleaned(_mm512_loadu_ps(samples)), high = cleaned(_mm512_loadu_ps(samples + 16));
    const __m512 mirror = reversed(high);
    const __m512 s = _mm512_add_ps(low, mirror);
    const __m512 d = _mm512_sub_ps(low, mirror);
    alignas(64) float pairs[32];
    _mm512_store_ps(pairs,
                    _mm512_permutex2var_ps(
                        d, _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23), s));
    _mm512_store_ps(
        pairs + 16,
        _mm512_permutex2var_ps(
            d, _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31), s));

    __m512 sums[2];
    {
        const __m512 z = pairAt(pairs);
        for (int q = 0; q < 2; ++q) sums[q] = _mm512_mul_ps(_mm512_load_ps(tables.columns[0] + 16 * q), z);
    }
    for (int k = 1; k < 16; ++k) {
        const __m512 z = pairAt(pairs + 2 * k);
        for (int q = 0; q < 2; ++q)
            sums[q] = _mm512_add_ps(sums[q], _mm512_mul_ps(_mm512_load_ps(tables.columns[k] + 16 * q), z));
    }

    float* v = h + p;
    _mm512_storeu_ps(v + 17, sums[0]);
    _mm512_storeu_ps(v + 33, sums[1]);
    v[16] = 0.0f;
    _mm512_storeu_ps(v, negated(reversed(sums[0])));
    _mm512_storeu_ps(v + 48, reversed(sums[1]));

    const float* window = tables.window;
    for (int j = 0; j < 32; j += 16) {
        __m512 first =
            _mm512_mul_ps(_mm512_loadu_ps(h + ((p + j) & (historySize - 1))), _mm512_load_ps(window + j));
        __m512 second = _mm512_mul_ps(_mm512_loadu_ps(h + ((p + 96 + j) & (historySize - 1))),
                                      _mm512_load_ps(window + 32 + j));
        for (int k = 1; k < 8; ++k) {
            first = _mm512_add_ps(first,
                                  _mm512_mul_ps(_mm512_loadu_ps(h + ((p + j + 128 * k) & (historySize - 1))),
                                                _mm512_load_ps(window + 64 * k + j)));
            second = _mm512_add_ps(
                second, _mm512_mul_ps(_mm512_loadu_ps(h + ((p + 96 + j + 128 * k) & (historySize - 1))),
                                      _mm512_load_ps(window + 64 * k + 32 + j)));
        }
        _mm512_storeu_ps(y + j, _mm512_add_ps(first, second));
    }
}

}  // namespace velophon

#endif
