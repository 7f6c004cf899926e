// SPDX-License-Identifier: MIT
// Layer III dequantisation: scales each Huffman-decoded integer of one granule
// and channel by its gains and raises it to the power 4/3.
#pragma once

#include <cstdint>

#include "decode/layer3_power_tables.h"
#include "decode/layer3_scale_factors.h"

namespace velophon {

struct DecoderInstance;

// Pre-emphasis added to the long-band scale factors when preflag is set.
extern const float PreEmphasisTable[22];

// Per rate table index (0..8), entry b + 1 holds 1 / width of short band b
// (entry 0 is unused). Each entry is rounded up where float rounding would
// fall below the exact reciprocal, so that for every k below three band
// widths, truncating k * entry gives k / width: the window number inside a
// short band is found by a multiply instead of a division.
const float* shortBandReciprocals(int32_t rateTable);

struct DequantState {
    PowerTables power;
    float spectrum[2][576] = {};  // DequantSpectrum, frequency order
    // Run the plain line-by-line dequantise instead of dequantiseByBand (same
    // values), so that tests can compare the two on whole streams.
    bool lineByLine = false;
};

// Writes the 576 dequantised lines of one granule and channel into out, from
// its quantised values, side information and scale factors. rateTable
// (the frame layout's, 0..8) selects the scale-factor bands. Gain factors
// are multiplied in double and rounded to float once, when the line is stored.
void dequantise(float out[576], const int32_t quantized[576], const GranuleInfo& granule,
                const ScaleFactors& factors, int32_t rateTable, const PowerTables& power);

// The granule path's step (by band unless lineByLine is set): dequantises the quantised spectrum just
// decoded for (granule, channel) into state's DequantSpectrum of that channel, with the channel's side
// information and scale factors and the frame's rate.
void dequantiseChannel(DecoderInstance& instance, int granule, int channel);

// Zeroes DequantSpectrum (part of the decoder reset); the power tables stay.
void clearDequantSpectrum(DequantState& dequant);

}  // namespace velophon
