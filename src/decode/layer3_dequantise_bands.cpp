#include "decode/layer3_dequantise_bands.h"

#include <cmath>

#include "decode/layer3_dequantise.h"
#include "decode/layer3_scale_factor_bands.h"

namespace velophon {

namespace {

// signedPow43 with its table look-up inline: the value is inside the table
// for nearly every line. The comparison is unsigned, so no sum can overflow.
inline double linePower(const PowerTables& power, int32_t value)
{
    const uint32_t index = static_cast<uint32_t>(value) + static_cast<uint32_t>(pow43Limit);
    if (index <= static_cast<uint32_t>(2 * pow43Limit)) return power.pow43[index];
    return signedPow43(power, value);
}

void scaleLines(float* out, const int32_t* quantized, int32_t first, int32_t end, double gain,
                const PowerTables& power)
{
    for (int32_t i = first; i < end; ++i) out[i] = static_cast<float>(linePower(power, quantized[i]) * gain);
}

}  // namespace

void dequantizeByBand(float out[576], const int32_t quantized[576], const GranuleInfo& granule,
                      const ScaleFactors& factors, int32_t sampleRateIndex, const PowerTables& power)
{
    const ScaleFactorBands& bands = scaleFactorBands[sampleRateIndex];
    const bool shortGranule = isShortGranule(granule);
    const bool mixed = shortGranule && granule.mixedBlock == 1;
    const double factorStep = -50.0 * (1 + granule.scalefacScale);
    const double globalGainPower =
        powerOfTwo(power, exponentHundredths(25.0 * (static_cast<int32_t>(granule.globalGain) - 210)));

    auto longBands = [&](int32_t lastBand) {
        for (int32_t band = 0; band <= lastBand; ++band) {
            const float factor = static_cast<float>(factors.longFactors[band]) +
                                 static_cast<float>(granule.preflag) * PreEmphasisTable[band];
            const double gain = globalGainPower * powerOfTwo(power, exponentHundredths(factorStep * factor));
            scaleLines(out, quantized, bands.longBound[band], bands.longBound[band + 1], gain, power);
        }
    };

    if (!shortGranule) {
        longBands(21);
        return;
    }
    int32_t firstShortBand = 0;
    if (mixed) {
        longBands(7);  // lines 0..35
        firstShortBand = 3;
    }
    for (int32_t band = firstShortBand; band <= 12; ++band) {
        const int32_t width = bands.shortBound[band + 1] - bands.shortBound[band];
        for (int32_t window = 0; window < 3; ++window) {
            double gain = globalGainPower *
                          powerOfTwo(power, exponentHundredths(-200.0 * granule.subblockGain[window]));
            gain *= powerOfTwo(power, exponentHundredths(factorStep * factors.shortFactors[window][band]));
            const int32_t first = 3 * bands.shortBound[band] + window * width;
            scaleLines(out, quantized, first, first + width, gain, power);
        }
    }
}

}  // namespace velophon
