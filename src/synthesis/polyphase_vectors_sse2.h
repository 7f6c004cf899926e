// SPDX-License-Identifier: MIT
// Steps of the vector synthesis forms that SSE2 and AVX2 share: the butterfly
// stages, the history store built from the matrix outputs, the rounding of
// the window sums and the output placement. Eight 16-bit values per register.
#pragma once

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstdint>

#include "synthesis/polyphase_synthesis.h"

namespace velophon::vectors {

inline __m128i load8(const int16_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store8(int16_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
inline __m128i load4(const int16_t* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline void store4(int16_t* p, __m128i v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

// Lanes 7..0 of v as lanes 0..7.
inline __m128i reverse8(__m128i v)
{
    v = _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
    return _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
}

// The reduced inputs of the matrix: t[0..7], u[0..7], d[0..15], each narrowed
// with saturation like the reference's sat16.
struct ReducedInputs {
    __m128i t, u, dLow, dHigh;
};

inline ReducedInputs butterflies(const int16_t* x)
{
    const __m128i x0 = load8(x), x1 = load8(x + 8);
    const __m128i x2r = reverse8(load8(x + 16)), x3r = reverse8(load8(x + 24));
    const __m128i sLow = _mm_adds_epi16(x0, x3r), sHigh = _mm_adds_epi16(x1, x2r);
    const __m128i sHighReversed = reverse8(sHigh);
    return {_mm_adds_epi16(sLow, sHighReversed), _mm_subs_epi16(sLow, sHighReversed), _mm_subs_epi16(x0, x3r),
            _mm_subs_epi16(x1, x2r)};
}

// |v[2n]| + |v[2n + 1]| in 32-bit lane n (-32768 counts 32768).
inline __m128i pairMagnitudes(__m128i v)
{
    return _mm_madd_epi16(v, _mm_or_si128(_mm_srai_epi16(v, 15), _mm_set1_epi16(1)));
}

// A matrix sum offset so that it lies in [0, 2^30) exactly when the sum lies
// in [-2^29, 2^29): the offset sums of a block are ORed together for
// fitSixteenBits.
inline __m128i offsetSum(__m128i sum)
{
    return _mm_add_epi32(sum, _mm_set1_epi32(1 << 29));
}

// historyValuesFitSixteenBits from the reduced inputs and the OR of every
// offset matrix sum: each limit broken shows as a lane's top bit.
inline bool fitSixteenBits(const ReducedInputs& r, __m128i offsetSums)
{
    const __m128i limit = _mm_set1_epi32(32766);
    const __m128i d = _mm_add_epi32(pairMagnitudes(r.dLow), pairMagnitudes(r.dHigh));
    const __m128i pairs =
        _mm_or_si128(_mm_sub_epi32(limit, pairMagnitudes(r.t)),
                     _mm_or_si128(_mm_sub_epi32(limit, pairMagnitudes(r.u)), _mm_sub_epi32(limit, d)));
    const __m128i bits = _mm_or_si128(pairs, _mm_or_si128(offsetSums, _mm_slli_epi32(offsetSums, 1)));
    return _mm_movemask_ps(_mm_castsi128_ps(bits)) == 0;
}

// 32-bit matrix sums to V values: floor division by 2^14, saturated to 16 bits.
inline __m128i narrowSums(__m128i low, __m128i high)
{
    return _mm_packs_epi32(_mm_srai_epi32(low, 14), _mm_srai_epi32(high, 14));
}

// V[0..63] as eight registers of eight values from the matrix outputs:
// t = V[20], V[24], ..., V[48]; u = V[18], ..., V[46]; d = V[17], V[19], ..., V[47].
inline void historyValues(__m128i t, __m128i u, __m128i dLow, __m128i dHigh, __m128i v[8])
{
    const __m128i evenLow = _mm_unpacklo_epi16(u, t);       // V[18], V[20], ..., V[32]
    const __m128i evenHigh = _mm_unpackhi_epi16(u, t);      // V[34], ..., V[48]
    const __m128i a = _mm_unpacklo_epi16(dLow, evenLow);    // V[17..24]
    const __m128i b = _mm_unpackhi_epi16(dLow, evenLow);    // V[25..32]
    const __m128i c = _mm_unpacklo_epi16(dHigh, evenHigh);  // V[33..40]
    const __m128i e = _mm_unpackhi_epi16(dHigh, evenHigh);  // V[41..48]
    const __m128i zero = _mm_setzero_si128();
    // V[n] = sat16(-V[32 - n]) for n = 0..15.
    v[0] = _mm_subs_epi16(zero, reverse8(b));
    v[1] = _mm_subs_epi16(zero, reverse8(a));
    // V[16] = 0, then V[17..47]: each register shifted up by one value.
    v[2] = _mm_slli_si128(a, 2);
    v[3] = _mm_or_si128(_mm_srli_si128(a, 14), _mm_slli_si128(b, 2));
    v[4] = _mm_or_si128(_mm_srli_si128(b, 14), _mm_slli_si128(c, 2));
    v[5] = _mm_or_si128(_mm_srli_si128(c, 14), _mm_slli_si128(e, 2));
    // V[48 + n] = V[48 - n] for n = 0..15.
    v[6] = reverse8(e);
    v[7] = reverse8(c);
}

// Stores V[0..63] at hp (64 consecutive ring values).
inline void storeHistoryValues(__m128i t, __m128i u, __m128i dLow, __m128i dHigh, int16_t* hp)
{
    __m128i v[8];
    historyValues(t, u, dLow, dHigh, v);
    for (int r = 0; r < 8; ++r) store8(hp + 8 * r, v[r]);
}

// Window sums divided by 2^13 toward zero (negative sums raised by 2^13 - 1
// first), saturated to 16 bits.
inline __m128i scaleWindowSums(__m128i low, __m128i high)
{
    const __m128i bias = _mm_set1_epi32(8191);
    low = _mm_srai_epi32(_mm_add_epi32(low, _mm_and_si128(_mm_srai_epi32(low, 31), bias)), 13);
    high = _mm_srai_epi32(_mm_add_epi32(high, _mm_and_si128(_mm_srai_epi32(high, 31), bias)), 13);
    return _mm_packs_epi32(low, high);
}

// Places count registers of eight outputs each (count = 4 at full rate, 2 at
// half rate) by one of the four full-rate placements.
inline void placeRegisters(OutputLayout layout, const __m128i* y, int count, int16_t* out)
{
    switch (layout) {
        case OutputLayout::Mono:
            for (int r = 0; r < count; ++r) store8(out + 8 * r, y[r]);
            break;
        case OutputLayout::StereoFirst:
            // Each group of four goes where its interleaved group of eight begins.
            for (int r = 0; r < count; ++r) {
                store4(out + 16 * r, y[r]);
                store4(out + 16 * r + 8, _mm_srli_si128(y[r], 8));
            }
            break;
        case OutputLayout::StereoSecond:
            for (int r = 0; r < count; ++r) {
                store8(out + 16 * r, _mm_unpacklo_epi16(load4(out + 16 * r), y[r]));
                store8(out + 16 * r + 8,
                       _mm_unpacklo_epi16(load4(out + 16 * r + 8), _mm_srli_si128(y[r], 8)));
            }
            break;
        case OutputLayout::MixSecond:
            for (int r = 0; r < count; ++r) {
                const __m128i mixed =
                    _mm_add_epi16(_mm_srai_epi16(load8(out + 8 * r), 1), _mm_srai_epi16(y[r], 1));
                store8(out + 8 * r, mixed);
            }
            break;
        default:  // no other code exists; like placeOutput, place nothing
            break;
    }
}

// Places y[0..31] (four registers) by any layout; the half-rate layouts keep
// the odd outputs y[2m + 1] and place them as their full-rate counterparts.
inline void placeOutputs(OutputLayout layout, const __m128i* y, int16_t* out)
{
    const int code = static_cast<int>(layout);
    if (code < 4) {
        placeRegisters(layout, y, 4, out);
        return;
    }
    if (code > 7) return;
    const __m128i h[2] = {_mm_packs_epi32(_mm_srai_epi32(y[0], 16), _mm_srai_epi32(y[1], 16)),
                          _mm_packs_epi32(_mm_srai_epi32(y[2], 16), _mm_srai_epi32(y[3], 16))};
    placeRegisters(static_cast<OutputLayout>(code - 4), h, 2, out);
}

}  // namespace velophon::vectors

#endif
