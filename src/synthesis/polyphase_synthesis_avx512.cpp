// SPDX-License-Identifier: MIT
// The whole synthesis block after the position update with 512-bit 16-bit
// multiply-adds that accumulate in the same instruction: sixteen matrix
// outputs and all 32 window outputs per instruction, and whole-block word
// permutes for the butterflies and the history values. Compiled for AVX-512
// (BW, VL, VNNI) by a target attribute and chosen at run time only where the
// processor has it. The accumulating multiply-add wraps modulo 2^32 like a
// multiply-add followed by an addition, and the narrowings saturate, exactly
// as in the reference form. The shuffle unit is what limits a block, so the
// steps are arranged for few shuffles.
#include "synthesis/polyphase_synthesis.h"

#if defined(__x86_64__)

// GCC 12 warns inside its own AVX-512 intrinsics, whose unused pass-through
// operands are left undefined on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include "synthesis/polyphase_vectors_sse2.h"
#include "synthesis/synthesis_window.h"
#include "synthesis/transform_pairs.h"

#define VELOPHON_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vnni")))

namespace velophon {

using namespace vectors;

namespace {

// The window's coefficient pairs in the order 512-bit unpacks meet them: in
// each 128-bit lane l, register 'low' holds the pairs of outputs 8l + 0..3,
// register 'high' those of 8l + 4..7.
struct WindowLanes512 {
    alignas(64) int16_t pairs[8][2][4][4][2];  // [k][low, high][lane][slot][2]
};

WindowLanes512 buildWindowLanes512()
{
    WindowLanes512 lanes{};
    for (int k = 0; k < 8; ++k) {
        for (int part = 0; part < 2; ++part) {
            for (int lane = 0; lane < 4; ++lane) {
                for (int slot = 0; slot < 4; ++slot) {
                    const int j = 8 * lane + 4 * part + slot;
                    lanes.pairs[k][part][lane][slot][0] = synthesisWindow.pairs[k][j][0];
                    lanes.pairs[k][part][lane][slot][1] = synthesisWindow.pairs[k][j][1];
                }
            }
        }
    }
    return lanes;
}

// synthesisWindow is constant-initialised, so it is ready when this is built.
const WindowLanes512 windowLanes512 = buildWindowLanes512();

// Word indices for the permutes of a block, built once.
struct BlockPermutes {
    alignas(64) int16_t reversed[32];     // x[31 - i]: the butterflies' partner of each input
    alignas(64) int16_t firstHalf[32];    // reduced sums s[15 - i] in lanes 0..15
    alignas(64) int16_t lowHistory[32];   // V[0..31] from the matrix outputs (see historySource)
    alignas(64) int16_t highHistory[32];  // V[32..63]
};

// The lane of the matrix outputs register that holds V[i], i = 17..48: d
// (V[17 + 2m]) in lanes 0..15, t (V[20 + 4q]) in 16..23, u (V[18 + 4q]) in
// 24..31.
constexpr int16_t historySource(int i)
{
    if (i % 2 == 1) return static_cast<int16_t>((i - 17) / 2);
    if (i % 4 == 0) return static_cast<int16_t>(16 + (i - 20) / 4);
    return static_cast<int16_t>(24 + (i - 18) / 4);
}

BlockPermutes buildBlockPermutes()
{
    BlockPermutes b{};
    for (int i = 0; i < 32; ++i) {
        b.reversed[i] = static_cast<int16_t>(31 - i);
        b.firstHalf[i] = static_cast<int16_t>(i < 16 ? 15 - i : i);
        // V[n] = -V[32 - n] for n = 0..15 (negated afterwards), V[16] = 0 (masked).
        b.lowHistory[i] = i < 16 ? historySource(32 - i) : i == 16 ? 0 : historySource(i);
        // V[48 + n] = V[48 - n] for n = 1..15.
        const int v = 32 + i;
        b.highHistory[i] = v <= 48 ? historySource(v) : historySource(96 - v);
    }
    return b;
}

const BlockPermutes blockPermutes = buildBlockPermutes();

// Sum over input pairs n (broadcast from memory) times coefficient row n,
// for the eight outputs of a t or u row.
template <int Pairs>
VELOPHON_AVX512 inline __m256i matrixEight(const int32_t* pairs, const int16_t (*coefficients)[8][2])
{
    // Two accumulators, over even and odd pairs, shorten the chain.
    __m256i sum[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    for (int n = 0; n < Pairs; ++n) {
        sum[n & 1] =
            _mm256_dpwssd_epi32(sum[n & 1], _mm256_set1_epi32(pairs[n]),
                                _mm256_load_si256(reinterpret_cast<const __m256i*>(coefficients[n])));
    }
    return _mm256_add_epi32(sum[0], sum[1]);
}

// Adds run k of the window: history a = V[128k + j] meets b = V[128k + 96 + j].
VELOPHON_AVX512 inline void addWindowRun(const int16_t* h, int32_t p, int k, __m512i a, __m512i& low,
                                         __m512i& high)
{
    const __m512i b = _mm512_loadu_si512(h + ((p + 96 + 128 * k) & (historySize - 1)));
    low =
        _mm512_dpwssd_epi32(low, _mm512_unpacklo_epi16(a, b), _mm512_load_si512(windowLanes512.pairs[k][0]));
    high =
        _mm512_dpwssd_epi32(high, _mm512_unpackhi_epi16(a, b), _mm512_load_si512(windowLanes512.pairs[k][1]));
}

// The outputs y[0..31] of N independent blocks (N = 1, or 2 for the two
// channels of a stereo block), each on its own history: every step for all
// blocks before the next step, so that the blocks' chains of dependent
// instructions run side by side.
// historyValuesFitSixteenBits from a block's reduced input pairs (t in
// 0..3, u in 4..7, d in 8..15) and its matrix sums.
VELOPHON_AVX512 inline bool fitSixteenBits(__m512i reduced, __m512i tuSums, __m512i dSums)
{
    const __m512i magnitudes =
        _mm512_madd_epi16(reduced, _mm512_or_si512(_mm512_srai_epi16(reduced, 15), _mm512_set1_epi16(1)));
    // Lane 8 + m: d pair m and d pair m + 4 together.
    const __m512i dPairs = _mm512_add_epi32(magnitudes, _mm512_alignr_epi32(magnitudes, magnitudes, 4));
    const __m512i limit = _mm512_set1_epi32(32766);
    const __m512i offset = _mm512_set1_epi32(1 << 29);
    const __m512i range = _mm512_set1_epi32(1 << 30);
    const __mmask16 broken = (_mm512_cmpgt_epi32_mask(magnitudes, limit) & 0x00FF) |
                             (_mm512_cmpgt_epi32_mask(dPairs, limit) & 0x0F00) |
                             _mm512_cmpge_epu32_mask(_mm512_add_epi32(tuSums, offset), range) |
                             _mm512_cmpge_epu32_mask(_mm512_add_epi32(dSums, offset), range);
    return broken == 0;
}

// False, with nothing stored, when a block fails fitSixteenBits.
template <int N>
VELOPHON_AVX512 __attribute__((always_inline)) inline bool blockOutputs(const int16_t* const* x,
                                                                        int16_t* const* h, const int32_t* p,
                                                                        __m512i* outputs)
{
    const BlockPermutes& bp = blockPermutes;
    // The butterflies on the whole block: s = x[k] + x[31 - k] and
    // d = x[k] - x[31 - k] in lanes 0..15, then t = s[k] + s[15 - k] and
    // u = s[k] - s[15 - k] in lanes 0..7, all saturating. Stored as 16-bit
    // pairs (t in 0..3, u in 4..7, d in 8..15) to be broadcast from memory.
    alignas(32) int32_t pairs[N][16];
    __m512i reduced[N];  // the same pairs in a register, for the range check
    for (int c = 0; c < N; ++c) {
        const __m512i in = _mm512_loadu_si512(x[c]);
        const __m512i partner = _mm512_permutexvar_epi16(_mm512_load_si512(bp.reversed), in);
        const __m512i sums = _mm512_adds_epi16(in, partner);
        const __m512i differences = _mm512_subs_epi16(in, partner);
        const __m512i sumPartner = _mm512_permutexvar_epi16(_mm512_load_si512(bp.firstHalf), sums);
        const __m128i t = _mm512_castsi512_si128(_mm512_adds_epi16(sums, sumPartner));
        const __m128i u = _mm512_castsi512_si128(_mm512_subs_epi16(sums, sumPartner));
        const __m256i d = _mm512_castsi512_si256(differences);
        _mm_store_si128(reinterpret_cast<__m128i*>(pairs[c]), t);
        _mm_store_si128(reinterpret_cast<__m128i*>(pairs[c] + 4), u);
        _mm256_store_si256(reinterpret_cast<__m256i*>(pairs[c] + 8), d);
        reduced[c] = _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_set_m128i(u, t)), d, 1);
    }

    // The matrix: t and u as eight outputs each, d as sixteen. Four
    // accumulators for d shorten its chain of dependent multiply-adds; the
    // sums wrap, so their order does not matter. All 32 outputs are divided
    // by 2^14 toward minus infinity and narrowed with saturation into one
    // register: d in lanes 0..15, t in 16..23, u in 24..31.
    const TransformPairs& tp = transformPairs;
    __m512i matrix[N];
    bool fits = true;
    for (int c = 0; c < N; ++c) {
        const __m512i tu = _mm512_inserti64x4(_mm512_castsi256_si512(matrixEight<4>(pairs[c], tp.t)),
                                              matrixEight<4>(pairs[c] + 4, tp.u), 1);
        __m512i dSum[4];
        for (int n = 0; n < 4; ++n) {
            dSum[n] = _mm512_dpwssd_epi32(_mm512_setzero_si512(), _mm512_set1_epi32(pairs[c][8 + n]),
                                          _mm512_loadu_si512(tp.d[n]));
        }
        for (int n = 4; n < 8; ++n) {
            dSum[n - 4] = _mm512_dpwssd_epi32(dSum[n - 4], _mm512_set1_epi32(pairs[c][8 + n]),
                                              _mm512_loadu_si512(tp.d[n]));
        }
        const __m512i dSums =
            _mm512_add_epi32(_mm512_add_epi32(dSum[0], dSum[1]), _mm512_add_epi32(dSum[2], dSum[3]));
        fits = fits && fitSixteenBits(reduced[c], tu, dSums);
        matrix[c] =
            _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtsepi32_epi16(_mm512_srai_epi32(dSums, 14))),
                               _mm512_cvtsepi32_epi16(_mm512_srai_epi32(tu, 14)), 1);
    }
    if (!fits) return false;

    // V[0..63] by two permutes of the matrix outputs: V[n] = sat16(-V[32 - n])
    // for n = 0..15, V[16] = 0, V[17..48] as computed, V[48 + n] = V[48 - n].
    // Stored as two 512-bit runs: every window load, of this block or of the
    // next ones, meets exactly one such store and can take its data from it
    // before the store completes.
    __m512i fresh[N];
    for (int c = 0; c < N; ++c) {
        const __m512i low =
            _mm512_maskz_permutexvar_epi16(~(1u << 16), _mm512_load_si512(bp.lowHistory), matrix[c]);
        fresh[c] = _mm512_mask_subs_epi16(low, 0xFFFFu, _mm512_setzero_si512(), low);
        const __m512i older = _mm512_permutexvar_epi16(_mm512_load_si512(bp.highHistory), matrix[c]);
        _mm512_storeu_si512(h[c] + p[c], fresh[c]);
        _mm512_storeu_si512(h[c] + p[c] + 32, older);
    }

    // All 32 window outputs: 'low' collects outputs 8l + 0..3 of each lane l,
    // 'high' outputs 8l + 4..7. The runs k = 1..7 are older history, summed
    // first (two accumulators each, over even and odd k) while this block's
    // values are still being formed; the run k = 0 is this block's V[0..31],
    // taken from the registers and added last, so that it ends the chain.
    __m512i low[N][2], high[N][2];
    for (int c = 0; c < N; ++c) {
        low[c][0] = low[c][1] = high[c][0] = high[c][1] = _mm512_setzero_si512();
    }
    for (int k = 1; k < 8; ++k) {
        for (int c = 0; c < N; ++c) {
            addWindowRun(h[c], p[c], k, _mm512_loadu_si512(h[c] + ((p[c] + 128 * k) & (historySize - 1))),
                         low[c][k & 1], high[c][k & 1]);
        }
    }
    for (int c = 0; c < N; ++c) addWindowRun(h[c], p[c], 0, fresh[c], low[c][0], high[c][0]);

    // Division by 2^13 toward zero (negative sums raised by 2^13 - 1 first);
    // the lane-wise saturating pack puts outputs 8l..8l + 7 in lane l.
    const __m512i bias = _mm512_set1_epi32(8191);
    for (int c = 0; c < N; ++c) {
        __m512i lowSums = _mm512_add_epi32(low[c][0], low[c][1]);
        __m512i highSums = _mm512_add_epi32(high[c][0], high[c][1]);
        lowSums = _mm512_srai_epi32(
            _mm512_add_epi32(lowSums, _mm512_and_si512(_mm512_srai_epi32(lowSums, 31), bias)), 13);
        highSums = _mm512_srai_epi32(
            _mm512_add_epi32(highSums, _mm512_and_si512(_mm512_srai_epi32(highSums, 31), bias)), 13);
        outputs[c] = _mm512_packs_epi32(lowSums, highSums);
    }
    return true;
}

}  // namespace

VELOPHON_AVX512 bool synthesiseHistoryAvx512(const int16_t* x, int16_t* h, int32_t p, OutputLayout layout,
                                             int16_t* destination)
{
    __m512i outputs;
    if (!blockOutputs<1>(&x, &h, &p, &outputs)) return false;
    const __m128i y[4] = {_mm512_castsi512_si128(outputs), _mm512_extracti32x4_epi32(outputs, 1),
                          _mm512_extracti32x4_epi32(outputs, 2), _mm512_extracti32x4_epi32(outputs, 3)};
    placeOutputs(layout, y, destination);
    return true;
}

VELOPHON_AVX512 bool synthesiseStereoAvx512(const int16_t* first, const int16_t* second,
                                            int16_t* firstHistory, int16_t* secondHistory,
                                            int32_t firstPosition, int32_t secondPosition, bool halfRate,
                                            int16_t* destination)
{
    const int16_t* const x[2] = {first, second};
    int16_t* const h[2] = {firstHistory, secondHistory};
    const int32_t p[2] = {firstPosition, secondPosition};
    __m512i y[2];
    if (!blockOutputs<2>(x, h, p, y)) return false;
    if (halfRate) {
        // Slot 2m takes the first block's output 2m + 1, slot 2m + 1 the
        // second's: the odd outputs of the first moved down into the even
        // slots, blended with the odd slots of the second.
        _mm512_storeu_si512(destination,
                            _mm512_mask_blend_epi16(0xAAAAAAAAu, _mm512_srli_epi32(y[0], 16), y[1]));
        return true;
    }
    // Slot 2j takes the first block's output j, slot 2j + 1 the second's. The
    // lane-wise unpacks give slots 16l..16l + 7 (low) and 16l + 8..16l + 15
    // (high) in lane l; the lanes are put in order for two stores.
    const __m512i low = _mm512_unpacklo_epi16(y[0], y[1]);
    const __m512i high = _mm512_unpackhi_epi16(y[0], y[1]);
    const __m512i firstHalf =
        _mm512_permutex2var_epi64(low, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), high);
    const __m512i secondHalf =
        _mm512_permutex2var_epi64(low, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), high);
    _mm512_storeu_si512(destination, firstHalf);
    _mm512_storeu_si512(destination + 32, secondHalf);
    return true;
}

}  // namespace velophon

#pragma GCC diagnostic pop

#endif
