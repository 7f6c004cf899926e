// SPDX-License-Identifier: MIT
#include "decode/layer3_dequantise.h"

#include <algorithm>
#include <cmath>

#include "decode/decoder_instance.h"
#include "decode/layer3_dequantise_bands.h"
#include "decode/layer3_scale_factor_bands.h"

namespace velophon {

// Turns the quantised integers of a Layer III granule into spectrum lines: the signed 4/3 power of
// each value times powers of two from the global gain, the subblock gain and the band's scale
// factor. dequantise does this line by line, following the band limits as it goes;
// dequantiseChannel runs either it or the by-band form for one channel. This table adds to the
// scale factors of the upper long bands when preflag is set.
const float PreEmphasisTable[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

namespace {

// Entry b + 1 belongs to short band b; entry 0 stays 0.
struct ReciprocalTable {
    float entries[rateTables][14];
};

ReciprocalTable buildReciprocals()
{
    ReciprocalTable table{};
    for (int32_t rate = 0; rate < rateTables; ++rate) {
        const int32_t* bound = scaleFactorBands[rate].shortBound;
        for (int b = 0; b < 13; ++b) {
            const double exact = 1.0 / (bound[b + 1] - bound[b]);
            float reciprocal = static_cast<float>(exact);
            // The reciprocal must not lie below the exact value, or the first line of a window
            // could come out just under a whole number and be cut down to the window before.
            if (static_cast<double>(reciprocal) < exact) reciprocal = std::nextafter(reciprocal, 1.0f);
            table.entries[rate][b + 1] = reciprocal;
        }
    }
    return table;
}

}  // namespace

const float* shortBandReciprocals(int32_t rateTable)
{
    static const ReciprocalTable table = buildReciprocals();
    return table.entries[rateTable];
}

void dequantise(float out[576], const int32_t quantized[576], const GranuleInfo& granule,
                const ScaleFactors& factors, int32_t rateTable, const PowerTables& power)
{
    const ScaleFactorBands& bands = scaleFactorBands[rateTable];
    const float* reciprocal = shortBandReciprocals(rateTable);
    const bool shortGranule = isShortGranule(granule);
    const bool mixed = shortGranule && granule.mixedBlock == 1;
    const int32_t mixedEnd =
        bands.longBound[bands.mixedLongBands];  // first line of a mixed block's short bands
    // Exponents are in hundredths: a scale factor unit is worth -50 or -100, and a global gain of
    // 214 gives 25 x 4 = 100, a factor of 2.
    const double factorStep = -50.0 * (1 + granule.scalefacScale);
    const double globalGainPower =
        powerOfTwo(power, exponentHundredths(25.0 * (static_cast<int32_t>(granule.globalGain) - 210)));

    int32_t band = 0;
    int32_t next = 0;
    int32_t begin = 0;  // first line of the current short band
    if (shortGranule && !mixed) {
        next = 3 * bands.shortBound[1];
    } else {
        next = bands.longBound[1];
    }

    for (int32_t i = 0; i < 576; ++i) {
        if (i == next) {
            // This test has to come first, since the next one also holds at mixedEnd and would
            // just count on from the long band number. Short bands 0..2 are skipped because the
            // long bands cover their lines.
            if (mixed && i == mixedEnd) {
                band = 3;
                next = 3 * bands.shortBound[4];
                begin = 3 * bands.shortBound[3];
            } else if (shortGranule && !(mixed && i < mixedEnd)) {
                ++band;
                next = 3 * bands.shortBound[band + 1];
                begin = 3 * bands.shortBound[band];
            } else {
                ++band;
                next = bands.longBound[band + 1];
            }
        }

        double x = globalGainPower;
        if (shortGranule && (!mixed || i >= mixedEnd)) {
            // (i - begin) / band width, by the stored reciprocal.
            const int32_t window = static_cast<int32_t>(static_cast<float>(i - begin) * reciprocal[band + 1]);
            // Each unit of subblock gain is -200 hundredths, a quarter of the amplitude for that
            // window only.
            x *= powerOfTwo(power, exponentHundredths(-200.0 * granule.subblockGain[window]));
            x *= powerOfTwo(power, exponentHundredths(factorStep * factors.shortFactors[window][band]));
        } else {
            const float factor = static_cast<float>(factors.longFactors[band]) +
                                 static_cast<float>(granule.preflag) * PreEmphasisTable[band];
            x *= powerOfTwo(power, exponentHundredths(factorStep * static_cast<double>(factor)));
        }
        out[i] = static_cast<float>(signedPow43(power, quantized[i]) * x);
    }
}

void dequantiseChannel(DecoderInstance& instance, int granule, int channel)
{
    const int32_t rate = instance.decode.frame.layout.rateTable;
    // The check comes before any table is indexed by rate; the spectrum keeps its former contents.
    if (rate < 0) return;  // no band table: the granule path skips such frames
    Layer3State& layer3 = instance.decode.layer3;
    const auto form = layer3.dequant.lineByLine ? dequantise : dequantiseByBand;
    form(layer3.dequant.spectrum[channel], layer3.quantized.values,
         layer3.sideInfo.granules[channel][granule], layer3.scaleFactors[channel], rate,
         layer3.dequant.power);
}

void clearDequantSpectrum(DequantState& dequant)
{
    for (auto& channel : dequant.spectrum) std::fill(channel, channel + 576, 0.0f);
}

}  // namespace velophon
