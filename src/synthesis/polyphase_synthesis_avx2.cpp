// SPDX-License-Identifier: MIT
// The whole synthesis block after the position update with AVX2 16-bit
// multiply-adds: eight matrix outputs and sixteen window outputs per
// instruction. Compiled for AVX2 by a target attribute and chosen at run time
// only where the processor has it. The sums wrap and the narrowings saturate
// exactly as in the reference form.
#include "synthesis/polyphase_synthesis.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include "synthesis/polyphase_vectors_sse2.h"
#include "synthesis/synthesis_window.h"
#include "synthesis/transform_pairs.h"

namespace velophon {

using namespace vectors;

namespace {

// The window's coefficient pairs in the order 256-bit unpacks meet them: for
// the sixteen outputs from j0 (0 or 16), register 'low' holds the pairs of
// j0 + 0..3 and j0 + 8..11, register 'high' those of j0 + 4..7 and j0 + 12..15.
struct WindowLanes {
    alignas(32) int16_t pairs[2][8][2][8][2];  // [j0 / 16][k][low, high][lane][2]
};

WindowLanes buildWindowLanes()
{
    WindowLanes lanes{};
    for (int block = 0; block < 2; ++block) {
        for (int k = 0; k < 8; ++k) {
            for (int part = 0; part < 2; ++part) {
                for (int slot = 0; slot < 8; ++slot) {
                    // slot 0..3 is the register's low 128 bits, 4..7 its high 128 bits.
                    const int j = 16 * block + (slot < 4 ? slot : slot + 4) + 4 * part;
                    lanes.pairs[block][k][part][slot][0] = synthesisWindow.pairs[k][j][0];
                    lanes.pairs[block][k][part][slot][1] = synthesisWindow.pairs[k][j][1];
                }
            }
        }
    }
    return lanes;
}

// synthesisWindow is constant-initialised, so it is ready when this is built.
const WindowLanes windowLanes = buildWindowLanes();

__attribute__((target("avx2"))) inline __m256i loadLanes(const void* p)
{
    return _mm256_load_si256(static_cast<const __m256i*>(p));
}

// Sum over input pairs n (broadcast from in) times coefficient row n, for the
// eight outputs [first, first + 8).
template <int Pairs, int Outputs>
__attribute__((target("avx2"))) inline __m256i matrixEight(const __m128i* in,
                                                           const int16_t (*coefficients)[Outputs][2],
                                                           int first)
{
    __m256i sum = _mm256_setzero_si256();
    for (int n = 0; n < Pairs; ++n) {
        const __m128i source = in[n / 4];
        __m128i pair;
        switch (n % 4) {
            case 0:
                pair = source;
                break;
            case 1:
                pair = _mm_srli_si128(source, 4);
                break;
            case 2:
                pair = _mm_srli_si128(source, 8);
                break;
            default:
                pair = _mm_srli_si128(source, 12);
                break;
        }
        sum = _mm256_add_epi32(
            sum, _mm256_madd_epi16(_mm256_broadcastd_epi32(pair), loadLanes(&coefficients[n][first][0])));
    }
    return sum;
}

__attribute__((target("avx2"))) inline __m128i narrowEight(__m256i sums)
{
    return narrowSums(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
}

// Window outputs 16 * block .. 16 * block + 15 as two registers of eight.
// fresh holds V[16 * block .. 16 * block + 15] of this block: the first
// history run, taken from the registers rather than reloaded right after
// its store.
__attribute__((target("avx2"))) inline void windowSixteen(const int16_t* h, int32_t p, int block,
                                                          __m256i fresh, __m128i* y)
{
    __m256i low = _mm256_setzero_si256();
    __m256i high = _mm256_setzero_si256();
    const int j0 = 16 * block;
    for (int k = 0; k < 8; ++k) {
        const int32_t first = (p + 128 * k) & (historySize - 1);
        const int32_t second = (p + 96 + 128 * k) & (historySize - 1);
        const __m256i a =
            k == 0 ? fresh : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + first + j0));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + second + j0));
        low = _mm256_add_epi32(
            low, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), loadLanes(windowLanes.pairs[block][k][0])));
        high = _mm256_add_epi32(
            high, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), loadLanes(windowLanes.pairs[block][k][1])));
    }
    // low holds outputs 0..3 | 8..11, high 4..7 | 12..15: the halves pair up in order.
    y[0] = scaleWindowSums(_mm256_castsi256_si128(low), _mm256_castsi256_si128(high));
    y[1] = scaleWindowSums(_mm256_extracti128_si256(low, 1), _mm256_extracti128_si256(high, 1));
}

}  // namespace

__attribute__((target("avx2"))) bool synthesiseHistoryAvx2(const int16_t* x, int16_t* h, int32_t p,
                                                           OutputLayout layout, int16_t* destination)
{
    const ReducedInputs r = butterflies(x);
    const TransformPairs& c = transformPairs;
    const __m128i d[2] = {r.dLow, r.dHigh};
    const __m256i tSums = matrixEight<4, 8>(&r.t, c.t, 0);
    const __m256i uSums = matrixEight<4, 8>(&r.u, c.u, 0);
    const __m256i dLowSums = matrixEight<8, 16>(d, c.d, 0);
    const __m256i dHighSums = matrixEight<8, 16>(d, c.d, 8);
    const __m256i offset = _mm256_set1_epi32(1 << 29);
    const __m256i offsetSums = _mm256_or_si256(
        _mm256_or_si256(_mm256_add_epi32(tSums, offset), _mm256_add_epi32(uSums, offset)),
        _mm256_or_si256(_mm256_add_epi32(dLowSums, offset), _mm256_add_epi32(dHighSums, offset)));
    if (!fitSixteenBits(
            r, _mm_or_si128(_mm256_castsi256_si128(offsetSums), _mm256_extracti128_si256(offsetSums, 1)))) {
        return false;
    }
    const __m128i t = narrowEight(tSums);
    const __m128i u = narrowEight(uSums);
    const __m128i dLow = narrowEight(dLowSums);
    const __m128i dHigh = narrowEight(dHighSums);
    __m128i v[8];
    historyValues(t, u, dLow, dHigh, v);
    int16_t* hp = h + p;
    for (int row = 0; row < 8; row += 2)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(hp + 8 * row), _mm256_set_m128i(v[row + 1], v[row]));

    __m128i y[4];
    windowSixteen(h, p, 0, _mm256_set_m128i(v[1], v[0]), y);
    windowSixteen(h, p, 1, _mm256_set_m128i(v[3], v[2]), y + 2);
    placeOutputs(layout, y, destination);
    return true;
}

}  // namespace velophon

#endif
