// SPDX-License-Identifier: MIT
// The synthesis with SSE2 16-bit multiply-adds: the whole block after the
// position update (matrix, history store, window and placement in one pass)
// and the conversion of a block to 16 bits. Every
// 32-bit lane wraps modulo 2^32 like the reference form's sums, and every
// narrowing saturates where the reference's sat16 does, so the values are the
// same.
#include "synthesis/polyphase_synthesis.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include "synthesis/polyphase_vectors_sse2.h"
#include "synthesis/synthesis_window.h"
#include "synthesis/transform_pairs.h"

namespace velophon {

using namespace vectors;

namespace {

// The window sums of outputs j0 .. j0 + 7: each pair of history values
// (V[128k + j], V[128k + 96 + j]) meets its stored coefficient pair in one
// lane of _mm_madd_epi16. p is a multiple of 64, so within one k the 32
// values from p + 128k and from p + 96 + 128k lie contiguous in the ring.
inline __m128i windowEight(const int16_t* h, int32_t p, int j0)
{
    __m128i low = _mm_setzero_si128();   // outputs j0 .. j0 + 3
    __m128i high = _mm_setzero_si128();  // outputs j0 + 4 .. j0 + 7
    for (int k = 0; k < 8; ++k) {
        const int32_t first = (p + 128 * k) & (historySize - 1);
        const int32_t second = (p + 96 + 128 * k) & (historySize - 1);
        const __m128i a = load8(h + first + j0);
        const __m128i b = load8(h + second + j0);
        const __m128i* pairs = reinterpret_cast<const __m128i*>(&synthesisWindow.pairs[k][j0][0]);
        low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), _mm_loadu_si128(pairs)));
        high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), _mm_loadu_si128(pairs + 1)));
    }
    return scaleWindowSums(low, high);
}

// Sum over input pairs n of pair n of in (broadcast) times coefficients[n],
// for outputs [first, first + 4) of each row of 'outputs' pairs.
template <int Pairs, int Outputs>
inline __m128i matrixFour(const __m128i* in, const int16_t (*coefficients)[Outputs][2], int first)
{
    __m128i sum = _mm_setzero_si128();
    for (int n = 0; n < Pairs; ++n) {
        const __m128i source = in[n / 4];
        __m128i pair;
        switch (n % 4) {
            case 0:
                pair = _mm_shuffle_epi32(source, 0x00);
                break;
            case 1:
                pair = _mm_shuffle_epi32(source, 0x55);
                break;
            case 2:
                pair = _mm_shuffle_epi32(source, 0xAA);
                break;
            default:
                pair = _mm_shuffle_epi32(source, 0xFF);
                break;
        }
        const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(&coefficients[n][first][0]));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(pair, c));
    }
    return sum;
}

}  // namespace

bool synthesiseHistorySse2(const int16_t* x, int16_t* h, int32_t p, OutputLayout layout, int16_t* destination)
{
    const ReducedInputs r = butterflies(x);
    const TransformPairs& c = transformPairs;
    const __m128i d[2] = {r.dLow, r.dHigh};
    // Sums: t outputs 0..3, 4..7, u the same, d outputs 0..3 .. 12..15.
    const __m128i sums[8] = {matrixFour<4, 8>(&r.t, c.t, 0), matrixFour<4, 8>(&r.t, c.t, 4),
                             matrixFour<4, 8>(&r.u, c.u, 0), matrixFour<4, 8>(&r.u, c.u, 4),
                             matrixFour<8, 16>(d, c.d, 0),   matrixFour<8, 16>(d, c.d, 4),
                             matrixFour<8, 16>(d, c.d, 8),   matrixFour<8, 16>(d, c.d, 12)};
    __m128i offsetSums = offsetSum(sums[0]);
    for (int n = 1; n < 8; ++n) offsetSums = _mm_or_si128(offsetSums, offsetSum(sums[n]));
    if (!fitSixteenBits(r, offsetSums)) return false;
    storeHistoryValues(narrowSums(sums[0], sums[1]), narrowSums(sums[2], sums[3]),
                       narrowSums(sums[4], sums[5]), narrowSums(sums[6], sums[7]), h + p);

    const __m128i y[4] = {windowEight(h, p, 0), windowEight(h, p, 8), windowEight(h, p, 16),
                          windowEight(h, p, 24)};
    placeOutputs(layout, y, destination);
    return true;
}

bool convertBlockSse2(const float* block, int16_t* samples)
{
    const __m128 scale = _mm_set1_ps(16384.0f);
    const __m128 highest = _mm_set1_ps(32767.0f);
    // The largest scaled magnitude; max takes the accumulator when the value
    // is NaN, so NaN (which becomes 0) never counts.
    const __m128 magnitudeBits = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 largest = _mm_setzero_ps();
    for (int s = 0; s < 32; s += 8) {
        __m128i halves[2];
        for (int half = 0; half < 2; ++half) {
            __m128 v = _mm_mul_ps(_mm_loadu_ps(block + s + 4 * half), scale);
            largest = _mm_max_ps(_mm_and_ps(v, magnitudeBits), largest);
            // NaN becomes 0; above 32767 is clamped before the conversion,
            // which would otherwise give the integer indefinite value; below
            // -32768 the conversion's value saturates in the pack.
            v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
            v = _mm_min_ps(v, highest);
            // Rounds to nearest, ties to even, in the default rounding mode.
            halves[half] = _mm_cvtps_epi32(v);
        }
        store8(samples + s, _mm_packs_epi32(halves[0], halves[1]));
    }
    return _mm_movemask_ps(_mm_cmpge_ps(largest, _mm_set1_ps(32767.5f))) == 0;
}

}  // namespace velophon

#endif
