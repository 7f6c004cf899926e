// SPDX-License-Identifier: MIT
#include "decode/layer3_imdct_vector.h"

#include "decode/layer3_imdct_tables.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velophon {

namespace {

// Sums of the long transform kept for outputs 0..8 and 18..26: outputs 0..7
// in slots 0..7, output 8 in slot 8, output 26 in slot 9, outputs 18..25 in
// slots 12..19 (10 and 11 are padding), so that each half's first eight sums
// fill two whole vector registers.
constexpr int longSlots = 20;
constexpr int firstHalfSlot(int i)  // sum of output i, i = 0..8
{
    return i;
}
constexpr int secondHalfSlot(int i)  // sum of output 18 + i, i = 0..8
{
    return i < 8 ? 12 + i : 9;
}
constexpr int longOutputOfSlot(int slot)
{
    if (slot < 9) return slot;
    if (slot == 9) return 26;
    if (slot < 12) return -1;  // padding
    return 6 + slot;
}
// Short sums kept for outputs 0..2 and 6..8 of each window (slots 0..5), two
// slots of padding.
constexpr int shortSlots = 8;
constexpr int shortOutputOfSlot(int slot)
{
    return slot < 3 ? slot : slot + 3;
}

// The first row of each mirrored pair of the cosine tables, transposed,
// line-major, so that one input line meets a contiguous row of coefficients.
struct TransposedCosines {
    alignas(32) double longHalfRows[18][longSlots];
    alignas(32) double shortHalfRows[6][shortSlots];
    alignas(32) double window[4][36];
};

TransposedCosines buildTransposed()
{
    const ImdctTables& t = imdctTables();
    TransposedCosines c{};
    for (int m = 0; m < 18; ++m) {
        for (int slot = 0; slot < longSlots; ++slot) {
            const int output = longOutputOfSlot(slot);
            c.longHalfRows[m][slot] = output < 0 ? 0.0 : static_cast<double>(t.longCosine[output][m]);
        }
    }
    for (int m = 0; m < 6; ++m) {
        for (int slot = 0; slot < 6; ++slot)
            c.shortHalfRows[m][slot] = t.shortCosine[shortOutputOfSlot(slot)][m];
    }
    for (int b = 0; b < 4; ++b) {
        for (int i = 0; i < 36; ++i) c.window[b][i] = t.window[b][i];
    }
    return c;
}

// Built during static initialisation: imdctTables builds its own tables on
// first use.
const TransposedCosines transposed = buildTransposed();

// Lines up to the last one that is not +0 or -0 (0 for a subband of zeros).
__attribute__((always_inline)) inline int linesUsed(const float in[18])
{
    for (int m = 17; m >= 0; --m) {
        if (in[m] != 0.0f) return m + 1;
    }
    return 0;
}

// One step of a sum: sum + value * coefficient. Both factors are floats, so
// their product is exact in double and a fused multiply-add rounds the very
// sum the separate multiplication and addition round: the two give the same
// value. The fused form is used where the processor has it.
template <bool Fused>
__attribute__((always_inline)) inline double addProduct(double sum, double value, double coefficient)
{
    if constexpr (Fused) {
        return __builtin_fma(value, coefficient, sum);
    } else {
        return sum + value * coefficient;
    }
}

// Only the first row of each mirrored pair summed, the same order of m, and
// only up to the last line in use: a zero line adds a zero product, which
// leaves every partial sum as it was (a sum that starts at +0.0 is never
// -0.0, and x + (+-0) is x otherwise).
template <bool Fused>
__attribute__((always_inline)) inline void halfRows(const float in[18], float out[36], uint32_t blockType,
                                                    int used)
{
    const TransposedCosines& c = transposed;
    if (blockType != 2) {
        alignas(32) double sum[longSlots] = {};
        for (int m = 0; m < used; ++m) {
            const double value = in[m];
            for (int slot = 0; slot < longSlots; ++slot)
                sum[slot] = addProduct<Fused>(sum[slot], value, c.longHalfRows[m][slot]);
        }
        const double* window = c.window[blockType & 3];
        for (int i = 0; i < 9; ++i) {
            const double first = sum[firstHalfSlot(i)], second = sum[secondHalfSlot(i)];
            out[i] = static_cast<float>(window[i] * first);
            out[17 - i] = static_cast<float>(window[17 - i] * (0.0 - first));
            out[18 + i] = static_cast<float>(window[18 + i] * second);
            out[35 - i] = static_cast<float>(window[35 - i] * second);
        }
        return;
    }

    for (int i = 0; i < 36; ++i) out[i] = 0.0f;
    const double* window = c.window[2];
    // The three windows' sums side by side, each in its own order of m, so
    // that their additions overlap; lines past the last one in use add zero
    // products and change nothing.
    alignas(32) double sums[3][shortSlots] = {};
    const int rows = (used + 2) / 3;
    for (int m = 0; m < rows; ++m) {
        for (int j = 0; j < 3; ++j) {
            const double value = in[j + 3 * m];
            for (int slot = 0; slot < shortSlots; ++slot)
                sums[j][slot] = addProduct<Fused>(sums[j][slot], value, c.shortHalfRows[m][slot]);
        }
    }
    for (int j = 0; j < 3; ++j) {
        const double* sum = sums[j];
        double full[12];
        for (int i = 0; i < 3; ++i) {
            full[i] = sum[i];
            full[5 - i] = 0.0 - sum[i];
            full[6 + i] = sum[3 + i];
            full[11 - i] = sum[3 + i];
        }
        float* target = out + 6 + 6 * j;
        for (int i = 0; i < 12; ++i) {
            target[i] = static_cast<float>(static_cast<double>(target[i]) + window[i] * full[i]);
        }
    }
}

// One body for both compilations; the compiler vectorises the sums across
// outputs with the registers of the target it is inlined into.
template <bool Fused>
__attribute__((always_inline)) inline void transform(const float in[18], float out[36], uint32_t blockType)
{
    const int used = linesUsed(in);
    if (used == 0) {
        for (int i = 0; i < 36; ++i) out[i] = 0.0f;
        return;
    }
    halfRows<Fused>(in, out, blockType, used);
}

}  // namespace

void imdctVector(const float in[18], float out[36], uint32_t blockType)
{
    transform<false>(in, out, blockType);
}

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) void imdctVectorAvx2(const float in[18], float out[36],
                                                         uint32_t blockType)
{
    transform<true>(in, out, blockType);
}

namespace {

// The windows of the long block types in the order of the sums: for the
// eight outputs from i0 (0 or 4) of each half, the direct outputs i and
// 18 + i and the mirrored outputs 17 - i and 35 - i.
struct PairWindows {
    alignas(32) double direct[4][8];     // window[i], i = 0..7
    alignas(32) double mirrored[4][8];   // window[17 - i]
    alignas(32) double direct2[4][8];    // window[18 + i]
    alignas(32) double mirrored2[4][8];  // window[35 - i]
};

PairWindows buildPairWindows()
{
    PairWindows w{};
    for (int b = 0; b < 4; ++b) {
        for (int i = 0; i < 8; ++i) {
            w.direct[b][i] = transposed.window[b][i];
            w.mirrored[b][i] = transposed.window[b][17 - i];
            w.direct2[b][i] = transposed.window[b][18 + i];
            w.mirrored2[b][i] = transposed.window[b][35 - i];
        }
    }
    return w;
}

const PairWindows pairWindows = buildPairWindows();

}  // namespace

// Lanes 3..0 of v as lanes 0..3.
__attribute__((target("avx2"))) inline __m128 reverse4(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

// Four outputs i0..i0 + 3 of each half of one subband from the sums of
// outputs i0.. (first) and 18 + i0.. (second): the first half plus the kept
// values goes to out, the second half is kept. Outputs 17 - i and 35 - i
// come from the same sums, mirrored. The products and roundings are those
// of the plain form, four at a time.
__attribute__((target("avx2"))) inline void overlapFour(__m256d first, __m256d second, uint32_t type, int i0,
                                                        float* out, float* kept)
{
    const PairWindows& w = pairWindows;
    const uint32_t b = type & 3;
    const __m128 direct = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_load_pd(&w.direct[b][i0]), first));
    const __m128 mirrored = reverse4(_mm256_cvtpd_ps(
        _mm256_mul_pd(_mm256_load_pd(&w.mirrored[b][i0]), _mm256_sub_pd(_mm256_setzero_pd(), first))));
    const __m128 direct2 = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_load_pd(&w.direct2[b][i0]), second));
    const __m128 mirrored2 =
        reverse4(_mm256_cvtpd_ps(_mm256_mul_pd(_mm256_load_pd(&w.mirrored2[b][i0]), second)));
    // Outputs i0..i0 + 3 and, mirrored, 14 - i0..17 - i0.
    float* keptLow = kept + i0;
    float* keptHigh = kept + 14 - i0;
    _mm_storeu_ps(out + i0, _mm_add_ps(direct, _mm_loadu_ps(keptLow)));
    _mm_storeu_ps(out + 14 - i0, _mm_add_ps(mirrored, _mm_loadu_ps(keptHigh)));
    _mm_storeu_ps(keptLow, direct2);
    _mm_storeu_ps(keptHigh, mirrored2);
}

// The 18 lines of a subband widened to double (exactly), so that the sums'
// broadcasts are plain loads.
__attribute__((target("avx2"))) inline void widenLines(const float* in, double* lines)
{
    for (int m = 0; m < 16; m += 4) _mm256_storeu_pd(lines + m, _mm256_cvtps_pd(_mm_loadu_ps(in + m)));
    lines[16] = in[16];
    lines[17] = in[17];
}

// Outputs 8 and 9 of each half (from the sums of outputs 8 and 26).
inline void overlapMiddle(double first, double second, uint32_t type, float* out, float* kept)
{
    const double* window = transposed.window[type & 3];
    out[8] = static_cast<float>(window[8] * first) + kept[8];
    out[9] = static_cast<float>(window[9] * (0.0 - first)) + kept[9];
    kept[8] = static_cast<float>(window[26] * second);
    kept[9] = static_cast<float>(window[27] * second);
}

__attribute__((target("avx2,fma"))) void hybridLongPairAvx2(const float* in0, const float* in1, float* out0,
                                                            float* out1, float* kept0, float* kept1,
                                                            uint32_t blockType0, uint32_t blockType1)
{
    const int used0 = linesUsed(in0), used1 = linesUsed(in1);
    // Both subbands' sums side by side, so that one's additions fill the
    // other's latency. Each sum keeps its own order of m; lines past a
    // subband's last one in use add zero products, which change nothing (a
    // subband of zeros keeps its sums at +0.0, as the plain form does). The
    // products are exact (see addProduct), so the fused steps round as the
    // plain ones do.
    const int used = used0 > used1 ? used0 : used1;
    alignas(32) double lines[2][18];
    widenLines(in0, lines[0]);
    widenLines(in1, lines[1]);
    const TransposedCosines& c = transposed;
    // Ten named accumulators, so that they stay in registers.
    __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, a4 = a0;
    __m256d b0 = a0, b1 = a0, b2 = a0, b3 = a0, b4 = a0;
    for (int m = 0; m < used; ++m) {
        const __m256d v0 = _mm256_broadcast_sd(&lines[0][m]);
        const __m256d v1 = _mm256_broadcast_sd(&lines[1][m]);
        const double* row = c.longHalfRows[m];
        const __m256d r0 = _mm256_load_pd(row), r1 = _mm256_load_pd(row + 4), r2 = _mm256_load_pd(row + 8);
        const __m256d r3 = _mm256_load_pd(row + 12), r4 = _mm256_load_pd(row + 16);
        a0 = _mm256_fmadd_pd(v0, r0, a0);
        b0 = _mm256_fmadd_pd(v1, r0, b0);
        a1 = _mm256_fmadd_pd(v0, r1, a1);
        b1 = _mm256_fmadd_pd(v1, r1, b1);
        a2 = _mm256_fmadd_pd(v0, r2, a2);
        b2 = _mm256_fmadd_pd(v1, r2, b2);
        a3 = _mm256_fmadd_pd(v0, r3, a3);
        b3 = _mm256_fmadd_pd(v1, r3, b3);
        a4 = _mm256_fmadd_pd(v0, r4, a4);
        b4 = _mm256_fmadd_pd(v1, r4, b4);
    }
    // Slots 0..7 (a0, a1) and 12..19 (a3, a4) are the halves' first eight
    // sums; slots 8 and 9 (a2) the last of each half.
    overlapFour(a0, a3, blockType0, 0, out0, kept0);
    overlapFour(a1, a4, blockType0, 4, out0, kept0);
    overlapMiddle(_mm256_cvtsd_f64(a2), _mm256_cvtsd_f64(_mm256_unpackhi_pd(a2, a2)), blockType0, out0,
                  kept0);
    overlapFour(b0, b3, blockType1, 0, out1, kept1);
    overlapFour(b1, b4, blockType1, 4, out1, kept1);
    overlapMiddle(_mm256_cvtsd_f64(b2), _mm256_cvtsd_f64(_mm256_unpackhi_pd(b2, b2)), blockType1, out1,
                  kept1);
}
#endif

#if defined(__x86_64__)
namespace {

// The slots 8 and 9 (outputs 8 and 26) of the long rows, four times over, so
// that one register holds them for four subbands: lanes 2n and 2n + 1.
struct QuadMiddleRows {
    alignas(64) double rows[18][8];
};

QuadMiddleRows buildQuadMiddleRows()
{
    QuadMiddleRows q{};
    for (int m = 0; m < 18; ++m) {
        for (int n = 0; n < 4; ++n) {
            q.rows[m][2 * n] = transposed.longHalfRows[m][8];
            q.rows[m][2 * n + 1] = transposed.longHalfRows[m][9];
        }
    }
    return q;
}

const QuadMiddleRows quadMiddleRows = buildQuadMiddleRows();

}  // namespace

__attribute__((target("avx512f,avx512vl,avx2,fma"))) void hybridLongQuadAvx512(const float* in, float* out,
                                                                               float* kept,
                                                                               uint32_t blockType)
{
    int used = 0;
    for (int n = 0; n < 4; ++n) {
        const int u = linesUsed(in + 18 * n);
        used = u > used ? u : used;
    }
    // The lines widened to double, line by line: the four subbands' line m
    // side by side, so that one load broadcasts each and one permutation
    // pairs them for the middle sums (which loads a row beyond: the spare
    // last row).
    alignas(32) double lines[19][4];
    _mm256_store_pd(lines[18], _mm256_setzero_pd());
    for (int m = 0; m < 16; m += 4) {
        __m128 r0 = _mm_loadu_ps(in + m), r1 = _mm_loadu_ps(in + 18 + m);
        __m128 r2 = _mm_loadu_ps(in + 36 + m), r3 = _mm_loadu_ps(in + 54 + m);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm256_store_pd(lines[m], _mm256_cvtps_pd(r0));
        _mm256_store_pd(lines[m + 1], _mm256_cvtps_pd(r1));
        _mm256_store_pd(lines[m + 2], _mm256_cvtps_pd(r2));
        _mm256_store_pd(lines[m + 3], _mm256_cvtps_pd(r3));
    }
    for (int m = 16; m < 18; ++m) {
        for (int n = 0; n < 4; ++n) lines[m][n] = in[18 * n + m];
    }
    const TransposedCosines& c = transposed;
    const __m512i pairLanes = _mm512_set_epi64(3, 3, 2, 2, 1, 1, 0, 0);
    // Slots 0..7 (low) and 12..19 (high) of each subband, slots 8 and 9 of
    // all four (middle): nine sums, each in its own order of m, as the pair
    // form keeps them; lines past a subband's last one in use add zero
    // products, which change nothing.
    __m512d low0 = _mm512_setzero_pd(), low1 = low0, low2 = low0, low3 = low0;
    __m512d high0 = low0, high1 = low0, high2 = low0, high3 = low0, middle = low0;
    for (int m = 0; m < used; ++m) {
        const double* row = c.longHalfRows[m];
        const __m512d rowLow = _mm512_loadu_pd(row);
        const __m512d rowHigh = _mm512_loadu_pd(row + 12);
        const __m512d v0 = _mm512_set1_pd(lines[m][0]), v1 = _mm512_set1_pd(lines[m][1]);
        const __m512d v2 = _mm512_set1_pd(lines[m][2]), v3 = _mm512_set1_pd(lines[m][3]);
        const __m512d paired = _mm512_maskz_permutexvar_pd(0xFF, pairLanes, _mm512_loadu_pd(lines[m]));
        low0 = _mm512_fmadd_pd(v0, rowLow, low0);
        high0 = _mm512_fmadd_pd(v0, rowHigh, high0);
        low1 = _mm512_fmadd_pd(v1, rowLow, low1);
        high1 = _mm512_fmadd_pd(v1, rowHigh, high1);
        low2 = _mm512_fmadd_pd(v2, rowLow, low2);
        high2 = _mm512_fmadd_pd(v2, rowHigh, high2);
        low3 = _mm512_fmadd_pd(v3, rowLow, low3);
        high3 = _mm512_fmadd_pd(v3, rowHigh, high3);
        middle = _mm512_fmadd_pd(paired, _mm512_load_pd(quadMiddleRows.rows[m]), middle);
    }
    // Each subband's outputs from its sums, four at a time as the pair form
    // takes them.
    alignas(64) double sums[4][2][8];
    const __m512d lows[4] = {low0, low1, low2, low3};
    const __m512d highs[4] = {high0, high1, high2, high3};
    for (int n = 0; n < 4; ++n) {
        _mm512_store_pd(sums[n][0], lows[n]);
        _mm512_store_pd(sums[n][1], highs[n]);
    }
    alignas(64) double middles[8];
    _mm512_store_pd(middles, middle);
    for (int n = 0; n < 4; ++n) {
        float* subbandOut = out + 18 * n;
        float* subbandKept = kept + 18 * n;
        overlapFour(_mm256_load_pd(sums[n][0]), _mm256_load_pd(sums[n][1]), blockType, 0, subbandOut,
                    subbandKept);
        overlapFour(_mm256_load_pd(sums[n][0] + 4), _mm256_load_pd(sums[n][1] + 4), blockType, 4, subbandOut,
                    subbandKept);
        overlapMiddle(middles[2 * n], middles[2 * n + 1], blockType, subbandOut, subbandKept);
    }
}

#endif

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) void hybridShortAvx2(const float* in, float* out, float* kept)
{
    const TransposedCosines& c = transposed;
    // The three windows' sums side by side in registers (slots 0..3 and
    // 4..7 of each), each in its own order of m; lines past the last one in
    // use add zero products and change nothing. The products are exact (see
    // addProduct), so the fused steps round as the plain ones do.
    const int rows = (linesUsed(in) + 2) / 3;
    alignas(32) double lines[18];
    widenLines(in, lines);
    __m256d low[3], high[3];
    for (int j = 0; j < 3; ++j) low[j] = high[j] = _mm256_setzero_pd();
    for (int m = 0; m < rows; ++m) {
        const __m256d rowLow = _mm256_load_pd(c.shortHalfRows[m]);
        const __m256d rowHigh = _mm256_load_pd(c.shortHalfRows[m] + 4);
        for (int j = 0; j < 3; ++j) {
            const __m256d value = _mm256_broadcast_sd(&lines[j + 3 * m]);
            low[j] = _mm256_fmadd_pd(value, rowLow, low[j]);
            high[j] = _mm256_fmadd_pd(value, rowHigh, high[j]);
        }
    }
    alignas(32) double sums[3][shortSlots];
    for (int j = 0; j < 3; ++j) {
        _mm256_store_pd(sums[j], low[j]);
        _mm256_store_pd(sums[j] + 4, high[j]);
    }
    // Each window's twelve windowed values from its six sums, mirrored as
    // the plain form's rows are.
    const double* window = c.window[2];
    double products[3][12];
    for (int j = 0; j < 3; ++j) {
        const double* sum = sums[j];
        for (int i = 0; i < 3; ++i) {
            products[j][i] = window[i] * sum[i];
            products[j][5 - i] = window[5 - i] * (0.0 - sum[i]);
            products[j][6 + i] = window[6 + i] * sum[3 + i];
            products[j][11 - i] = window[11 - i] * sum[3 + i];
        }
    }
    // The windows overlap at 6 + 6j: each value added to the float stored
    // so far (0 where nothing was), rounded to float at every addition as
    // the plain form does; then the first half plus the kept values goes to
    // out and the second half is kept (outputs 30..35 are 0).
    for (int i = 0; i < 6; ++i) {
        const float t6 = static_cast<float>(0.0 + products[0][i]);
        const float t12 = static_cast<float>(
            static_cast<double>(static_cast<float>(0.0 + products[0][6 + i])) + products[1][i]);
        const float t18 = static_cast<float>(
            static_cast<double>(static_cast<float>(0.0 + products[1][6 + i])) + products[2][i]);
        const float t24 = static_cast<float>(0.0 + products[2][6 + i]);
        out[i] = 0.0f + kept[i];
        out[6 + i] = t6 + kept[6 + i];
        out[12 + i] = t12 + kept[12 + i];
        kept[i] = t18;
        kept[6 + i] = t24;
        kept[12 + i] = 0.0f;
    }
}
#endif

}  // namespace velophon
