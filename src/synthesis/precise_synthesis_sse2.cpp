// SPDX-License-Identifier: MIT
// The precise synthesis four values at a time with SSE2: each lane performs
// the plain form's operations in the plain form's order, so the values are
// the same to the last bit.
#include "synthesis/precise_synthesis.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include "synthesis/precise_window.h"

namespace velophon {

namespace {

__m128 reversed(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

__m128 negated(__m128 v)
{
    return _mm_xor_ps(v, _mm_set1_ps(-0.0f));
}

// NaN to 0 (the ordered mask clears it), then held within the limit.
__m128 cleaned(__m128 v)
{
    const __m128 limit = _mm_set1_ps(preciseInputLimit);
    v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
    return _mm_min_ps(_mm_max_ps(v, negated(limit)), limit);
}

}  // namespace

void preciseHistorySse2(const float* samples, float* h, int32_t p, float* y)
{
    const PreciseTables& tables = preciseTables();
    __m128 x[8];
    for (int i = 0; i < 8; ++i) x[i] = cleaned(_mm_loadu_ps(samples + 4 * i));

    // d[k], s[k] side by side for k = 0..15: every row pair meets one pair.
    alignas(16) float pairs[32];
    for (int i = 0; i < 4; ++i) {
        const __m128 mirror = reversed(x[7 - i]);
        const __m128 s = _mm_add_ps(x[i], mirror);
        const __m128 d = _mm_sub_ps(x[i], mirror);
        _mm_store_ps(pairs + 8 * i, _mm_unpacklo_ps(d, s));
        _mm_store_ps(pairs + 8 * i + 4, _mm_unpackhi_ps(d, s));
    }

    // V[17 + 4q .. 20 + 4q]: lanes 0 and 2 take d, lanes 1 and 3 take s.
    __m128 sums[8];
    {
        const __m128 z = _mm_castpd_ps(_mm_load1_pd(reinterpret_cast<const double*>(pairs)));
        for (int q = 0; q < 8; ++q) sums[q] = _mm_mul_ps(_mm_load_ps(tables.columns[0] + 4 * q), z);
    }
    for (int k = 1; k < 16; ++k) {
        const __m128 z = _mm_castpd_ps(_mm_load1_pd(reinterpret_cast<const double*>(pairs + 2 * k)));
        for (int q = 0; q < 8; ++q)
            sums[q] = _mm_add_ps(sums[q], _mm_mul_ps(_mm_load_ps(tables.columns[k] + 4 * q), z));
    }

    float* v = h + p;
    for (int q = 0; q < 8; ++q) _mm_storeu_ps(v + 17 + 4 * q, sums[q]);
    v[16] = 0.0f;
    // V[n] = -V[32 - n] for n = 0..15, V[48 + n] = V[48 - n] for n = 1..15.
    for (int q = 0; q < 4; ++q) _mm_storeu_ps(v + 4 * q, negated(reversed(sums[3 - q])));
    for (int q = 0; q < 4; ++q) _mm_storeu_ps(v + 48 + 4 * q, reversed(sums[7 - q]));

    const float* window = tables.window;
    for (int j = 0; j < 32; j += 4) {
        __m128 first = _mm_mul_ps(_mm_loadu_ps(h + ((p + j) & (historySize - 1))), _mm_load_ps(window + j));
        __m128 second =
            _mm_mul_ps(_mm_loadu_ps(h + ((p + 96 + j) & (historySize - 1))), _mm_load_ps(window + 32 + j));
        for (int k = 1; k < 8; ++k) {
            first = _mm_add_ps(first, _mm_mul_ps(_mm_loadu_ps(h + ((p + j + 128 * k) & (historySize - 1))),
                                                 _mm_load_ps(window + 64 * k + j)));
            second =
                _mm_add_ps(second, _mm_mul_ps(_mm_loadu_ps(h + ((p + 96 + j + 128 * k) & (historySize - 1))),
                                              _mm_load_ps(window + 64 * k + 32 + j)));
        }
        _mm_storeu_ps(y + j, _mm_add_ps(first, second));
    }
}

void convertPreciseSse2(const float* y, float scale, float low, float high, int32_t* values)
{
    // cvtps2dq rounds to nearest, ties to even, in the default rounding mode.
    const __m128 s = _mm_set1_ps(scale), lo = _mm_set1_ps(low), hi = _mm_set1_ps(high);
    for (int j = 0; j < 32; j += 4) {
        __m128 scaled = _mm_mul_ps(_mm_loadu_ps(y + j), s);
        scaled = _mm_min_ps(_mm_max_ps(scaled, lo), hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + j), _mm_cvtps_epi32(scaled));
    }
}

}  // namespace velophon

#endif
