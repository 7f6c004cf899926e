#include "decode/layer3_imdct_vector.h"

#include "decode/layer3_imdct_tables.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velophon {

namespace {

// Sums of the long transform kept for outputs 0..8 and 18..26 (slots 0..8
// and 9..17), two slots of padding for whole vector registers.
constexpr int longSlots = 20;
constexpr int longOutputOfSlot(int slot)
{
    return slot < 9 ? slot : 9 + slot;
}
// Short sums kept for outputs 0..2 and 6..8 of each window (slots 0..5), two
// slots of padding.
constexpr int shortSlots = 8;
constexpr int shortOutputOfSlot(int slot)
{
    return slot < 3 ? slot : slot + 3;
}

// The cosine tables transposed, line-major, so that one input line meets a
// contiguous row of coefficients.
struct TransposedCosines {
    alignas(32) double longRows[18][36];
    alignas(32) double shortRows[6][12];
    alignas(32) double longHalfRows[18][longSlots];
    alignas(32) double shortHalfRows[6][shortSlots];
    alignas(32) double window[4][36];
    bool mirrored = false;  // the float tables keep the mirror relations exactly
};

bool tablesAreMirrored(const ImdctTables& t)
{
    for (int m = 0; m < 18; ++m) {
        for (int i = 0; i < 9; ++i) {
            if (t.longCosine[17 - i][m] != -t.longCosine[i][m]) return false;
            if (t.longCosine[53 - (18 + i)][m] != t.longCosine[18 + i][m]) return false;
        }
    }
    for (int m = 0; m < 6; ++m) {
        for (int i = 0; i < 3; ++i) {
            if (t.shortCosine[5 - i][m] != -t.shortCosine[i][m]) return false;
            if (t.shortCosine[17 - (6 + i)][m] != t.shortCosine[6 + i][m]) return false;
        }
    }
    return true;
}

TransposedCosines buildTransposed()
{
    const ImdctTables& t = imdctTables();
    TransposedCosines c{};
    for (int m = 0; m < 18; ++m) {
        for (int i = 0; i < 36; ++i) c.longRows[m][i] = t.longCosine[i][m];
        for (int slot = 0; slot < 18; ++slot)
            c.longHalfRows[m][slot] = t.longCosine[longOutputOfSlot(slot)][m];
    }
    for (int m = 0; m < 6; ++m) {
        for (int i = 0; i < 12; ++i) c.shortRows[m][i] = t.shortCosine[i][m];
        for (int slot = 0; slot < 6; ++slot)
            c.shortHalfRows[m][slot] = t.shortCosine[shortOutputOfSlot(slot)][m];
    }
    for (int b = 0; b < 4; ++b) {
        for (int i = 0; i < 36; ++i) c.window[b][i] = t.window[b][i];
    }
    c.mirrored = tablesAreMirrored(t);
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

// Every sum in the order of m, as imdct forms it.
template <bool Fused>
__attribute__((always_inline)) inline void fullRows(const float in[18], float out[36], uint32_t blockType)
{
    const TransposedCosines& c = transposed;
    if (blockType != 2) {
        double sum[36] = {};
        for (int m = 0; m < 18; ++m) {
            const double value = in[m];
            for (int i = 0; i < 36; ++i) sum[i] = addProduct<Fused>(sum[i], value, c.longRows[m][i]);
        }
        const double* window = c.window[blockType & 3];
        for (int i = 0; i < 36; ++i) out[i] = static_cast<float>(window[i] * sum[i]);
        return;
    }

    for (int i = 0; i < 36; ++i) out[i] = 0.0f;
    for (int j = 0; j < 3; ++j) {
        double sum[12] = {};
        for (int m = 0; m < 6; ++m) {
            const double value = in[j + 3 * m];
            for (int i = 0; i < 12; ++i) sum[i] = addProduct<Fused>(sum[i], value, c.shortRows[m][i]);
        }
        float* target = out + 6 + 6 * j;
        for (int i = 0; i < 12; ++i) target[i] = static_cast<float>(target[i] + c.window[2][i] * sum[i]);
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
            out[i] = static_cast<float>(window[i] * sum[i]);
            out[17 - i] = static_cast<float>(window[17 - i] * (0.0 - sum[i]));
            out[18 + i] = static_cast<float>(window[18 + i] * sum[9 + i]);
            out[35 - i] = static_cast<float>(window[35 - i] * sum[9 + i]);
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
        for (int i = 0; i < 12; ++i) target[i] = static_cast<float>(target[i] + window[i] * full[i]);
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
    if (transposed.mirrored) {
        halfRows<Fused>(in, out, blockType, used);
    } else {
        fullRows<Fused>(in, out, blockType);
    }
}

}  // namespace

void imdctVector(const float in[18], float out[36], uint32_t blockType)
{
    transform<false>(in, out, blockType);
}

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) void imdctVectorAvx2(const float in[18], float out[36], uint32_t blockType)
{
    transform<true>(in, out, blockType);
}

bool imdctAvx2Available()
{
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

bool imdctPairsAvailable()
{
    return transposed.mirrored && imdctAvx2Available();
}

__attribute__((target("avx2,fma"))) void imdctLongPairAvx2(const float* in0, const float* in1, float* out0,
                                                       float* out1, uint32_t blockType0, uint32_t blockType1)
{
    const int used0 = linesUsed(in0), used1 = linesUsed(in1);
    if (used0 == 0 || used1 == 0) {
        // A subband of zeros takes its own form's shortcut.
        imdctVectorAvx2(in0, out0, blockType0);
        imdctVectorAvx2(in1, out1, blockType1);
        return;
    }
    // Both subbands' sums side by side, so that one's additions fill the
    // other's latency. Each sum keeps its own order of m; lines past a
    // subband's last one in use add zero products, which change nothing. The
    // products are exact (see addProduct), so the fused steps round as the
    // plain ones do.
    const int used = used0 > used1 ? used0 : used1;
    const TransposedCosines& c = transposed;
    // Ten named accumulators, so that they stay in registers.
    __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, a4 = a0;
    __m256d b0 = a0, b1 = a0, b2 = a0, b3 = a0, b4 = a0;
    for (int m = 0; m < used; ++m) {
        const __m256d v0 = _mm256_set1_pd(static_cast<double>(in0[m]));
        const __m256d v1 = _mm256_set1_pd(static_cast<double>(in1[m]));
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
    alignas(32) double sums[2][longSlots];
    _mm256_store_pd(&sums[0][0], a0);
    _mm256_store_pd(&sums[0][4], a1);
    _mm256_store_pd(&sums[0][8], a2);
    _mm256_store_pd(&sums[0][12], a3);
    _mm256_store_pd(&sums[0][16], a4);
    _mm256_store_pd(&sums[1][0], b0);
    _mm256_store_pd(&sums[1][4], b1);
    _mm256_store_pd(&sums[1][8], b2);
    _mm256_store_pd(&sums[1][12], b3);
    _mm256_store_pd(&sums[1][16], b4);
    float* outs[2] = {out0, out1};
    const uint32_t blockTypes[2] = {blockType0, blockType1};
    for (int n = 0; n < 2; ++n) {
        const double* sum = sums[n];
        const double* window = c.window[blockTypes[n] & 3];
        float* out = outs[n];
        for (int i = 0; i < 9; ++i) {
            out[i] = static_cast<float>(window[i] * sum[i]);
            out[17 - i] = static_cast<float>(window[17 - i] * (0.0 - sum[i]));
            out[18 + i] = static_cast<float>(window[18 + i] * sum[9 + i]);
            out[35 - i] = static_cast<float>(window[35 - i] * sum[9 + i]);
        }
    }
}
#endif

ImdctVectorForm fastestImdctVector()
{
#if defined(__x86_64__)
    if (imdctAvx2Available()) return imdctVectorAvx2;
#endif
    return imdctVector;
}

}  // namespace velophon
