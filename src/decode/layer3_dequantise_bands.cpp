// SPDX-License-Identifier: MIT
#include "decode/layer3_dequantise_bands.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "decode/layer3_dequantise.h"
#include "decode/layer3_scale_factor_bands.h"

namespace velophon {

namespace {

// The largest magnitude a Huffman escape gives: 15 plus 13 extension bits.
constexpr uint32_t largestEscape = 15 + (1u << 13) - 1;

// |v|^(4/3) for the magnitudes above the float table that an escape reaches,
// computed as signedPow43 computes them (in double, not rounded to float).
struct EscapePowers {
    double values[largestEscape - pow43Limit];  // index |v| - 201
};

EscapePowers buildEscapePowers()
{
    EscapePowers powers{};
    for (uint32_t magnitude = pow43Limit + 1; magnitude <= largestEscape; ++magnitude) {
        powers.values[magnitude - pow43Limit - 1] = std::pow(static_cast<double>(magnitude), 4.0 / 3.0);
    }
    return powers;
}

// Built on first use: most streams never reach beyond the float table, and
// the 8000 powers would otherwise be computed by every process at load.
const EscapePowers& escapePowers()
{
    static const EscapePowers powers = buildEscapePowers();
    return powers;
}

// signedPow43 with its look-ups inline: the float table for nearly every
// line, the escape powers for the large values of high bit rates, and the
// direct computation only beyond them. The comparisons are unsigned, so no
// sum can overflow.
inline double linePower(const PowerTables& power, int32_t value)
{
    const uint32_t index = static_cast<uint32_t>(value) + static_cast<uint32_t>(pow43Limit);
    if (index <= static_cast<uint32_t>(2 * pow43Limit)) return power.pow43[index];
    const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    if (magnitude <= largestEscape) {
        const double escaped = escapePowers().values[magnitude - pow43Limit - 1];
        return value < 0 ? -escaped : escaped;
    }
    return signedPow43(power, value);
}

// Lines 0..end with the gain of each line: the power from the float table
// (or the escape powers beyond it) times the gain, rounded to float.
void scaleLinesPlain(float* out, const int32_t* quantized, const double* gains, int32_t end,
                     const PowerTables& power)
{
    for (int32_t i = 0; i < end; ++i) out[i] = static_cast<float>(linePower(power, quantized[i]) * gains[i]);
}

#if defined(__x86_64__)
// The same eight lines at a time: the powers loaded from the float table,
// widened to double, multiplied by the gains and rounded to float as the
// scalar line does; a group with a value outside the table goes line by line.
__attribute__((target("avx2"))) void scaleLinesAvx2(float* out, const int32_t* quantized, const double* gains,
                                                    int32_t end, const PowerTables& power)
{
    const __m256i offset = _mm256_set1_epi32(pow43Limit);
    const __m256i highest = _mm256_set1_epi32(2 * pow43Limit);
    int32_t i = 0;
    for (; i + 8 <= end; i += 8) {
        const __m256i index =
            _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(quantized + i)), offset);
        // Outside 0..400 as a signed index; values near the ends of the
        // 32-bit range wrap to negative or large indices and are caught too.
        const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi32(index, highest),
                                                _mm256_cmpgt_epi32(_mm256_setzero_si256(), index));
        if (_mm256_movemask_epi8(outside) != 0) {
            scaleLinesPlain(out + i, quantized + i, gains + i, 8, power);
            continue;
        }
        // Eight scalar loads: faster than a gather on the processors measured.
        const float* table = power.pow43 + pow43Limit;
        const int32_t* q = quantized + i;
        const __m128 lowPowers = _mm_setr_ps(table[q[0]], table[q[1]], table[q[2]], table[q[3]]);
        const __m128 highPowers = _mm_setr_ps(table[q[4]], table[q[5]], table[q[6]], table[q[7]]);
        const __m128 low =
            _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(lowPowers), _mm256_loadu_pd(gains + i)));
        const __m128 high =
            _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(highPowers), _mm256_loadu_pd(gains + i + 4)));
        _mm_storeu_ps(out + i, low);
        _mm_storeu_ps(out + i + 4, high);
    }
    scaleLinesPlain(out + i, quantized + i, gains + i, end - i, power);
}
#endif

// One past the last line whose quantised value is not 0. The tail is long
// at low bit rates: it is passed over eight lines at a time.
int32_t zeroTailStart(const int32_t quantized[576])
{
    int32_t end = 576;
    while (end >= 8) {
        const int32_t* group = quantized + end - 8;
        const int32_t any =
            group[0] | group[1] | group[2] | group[3] | group[4] | group[5] | group[6] | group[7];
        if (any != 0) break;
        end -= 8;
    }
    while (end > 0 && quantized[end - 1] == 0) --end;
    return end;
}

using ScaleLines = void (*)(float* out, const int32_t* quantized, const double* gains, int32_t end,
                            const PowerTables& power);

void dequantiseByBandWith(ScaleLines scaleLines, float out[576], const int32_t quantized[576],
                          const GranuleInfo& granule, const ScaleFactors& factors, int32_t rateTable,
                          const PowerTables& power)
{
    const ScaleFactorBands& bands = scaleFactorBands[rateTable];
    const bool shortGranule = isShortGranule(granule);
    const bool mixed = shortGranule && granule.mixedBlock == 1;
    const double factorStep = -50.0 * (1 + granule.scalefacScale);
    const double globalGainPower =
        powerOfTwo(power, exponentHundredths(25.0 * (static_cast<int32_t>(granule.globalGain) - 210)));
    const int32_t zeroFrom = zeroTailStart(quantized);

    // Each band's (and short window's) gain for its lines below zeroFrom;
    // the lines from zeroFrom on are 0, whose power is +0.0, and +0.0 times
    // a gain that is finite and not negative is +0.0: they are stored as that
    // without a look-up, and with any other gain computed as every line is.
    // The zeros are stored at once; a band whose gain does not keep them
    // zero computes its lines there again. The gains go four at a time, the
    // last group running into the next band's lines (set after it) or into
    // the three spare entries.
    std::fill(out + zeroFrom, out + 576, 0.0f);
    alignas(32) double gains[576 + 3];
    auto setGain = [&](int32_t first, int32_t end, double gain) {
        const int32_t tail = std::clamp(zeroFrom, first, end);
        for (int32_t i = first; i < tail; i += 4) {
            for (int32_t k = 0; k < 4; ++k) gains[i + k] = gain;
        }
        const bool zerosStayZero = gain >= 0.0 && gain <= std::numeric_limits<double>::max();
        if (zerosStayZero) return;
        for (int32_t i = tail; i < end; ++i)
            out[i] = static_cast<float>(linePower(power, quantized[i]) * gain);
    };
    auto longBands = [&](int32_t lastBand) {
        for (int32_t band = 0; band <= lastBand; ++band) {
            const float factor = static_cast<float>(factors.longFactors[band]) +
                                 static_cast<float>(granule.preflag) * PreEmphasisTable[band];
            const double gain =
                globalGainPower *
                powerOfTwo(power, exponentHundredths(factorStep * static_cast<double>(factor)));
            setGain(bands.longBound[band], bands.longBound[band + 1], gain);
        }
    };

    int32_t firstShortBand = 0;
    if (!shortGranule) {
        longBands(21);
        firstShortBand = 13;  // no short bands
    } else if (mixed) {
        longBands(bands.mixedLongBands - 1);  // lines 0..35 (0..71 at 8 kHz)
        firstShortBand = 3;
    }
    for (int32_t band = firstShortBand; band <= 12; ++band) {
        const int32_t width = bands.shortBound[band + 1] - bands.shortBound[band];
        for (int32_t window = 0; window < 3; ++window) {
            double gain = globalGainPower *
                          powerOfTwo(power, exponentHundredths(-200.0 * granule.subblockGain[window]));
            gain *= powerOfTwo(power, exponentHundredths(factorStep * factors.shortFactors[window][band]));
            const int32_t first = 3 * bands.shortBound[band] + window * width;
            setGain(first, first + width, gain);
        }
    }

    // Every line below zeroFrom in one pass.
    scaleLines(out, quantized, gains, zeroFrom, power);
}

void dequantiseByBandPlain(float out[576], const int32_t quantized[576], const GranuleInfo& granule,
                           const ScaleFactors& factors, int32_t rateTable, const PowerTables& power)
{
    dequantiseByBandWith(scaleLinesPlain, out, quantized, granule, factors, rateTable, power);
}

#if defined(__x86_64__)
void dequantiseByBandAvx2(float out[576], const int32_t quantized[576], const GranuleInfo& granule,
                          const ScaleFactors& factors, int32_t rateTable, const PowerTables& power)
{
    dequantiseByBandWith(scaleLinesAvx2, out, quantized, granule, factors, rateTable, power);
}
#endif

constexpr CpuForm<DequantiseForm> forms[] = {
    {"plain", 0, dequantiseByBandPlain},
#if defined(__x86_64__)
    {"avx2", cpuAvx2, dequantiseByBandAvx2},
#endif
};

const DequantiseForm picked = pickCpuForm<DequantiseForm>(forms);

}  // namespace

std::span<const CpuForm<DequantiseForm>> dequantiseByBandForms()
{
    return forms;
}

void dequantiseByBand(float out[576], const int32_t quantized[576], const GranuleInfo& granule,
                      const ScaleFactors& factors, int32_t rateTable, const PowerTables& power)
{
    picked(out, quantized, granule, factors, rateTable, power);
}

}  // namespace velophon
