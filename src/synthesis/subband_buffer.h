// SPDX-License-Identifier: MIT
// Subband samples handed from the layer decoders to the synthesis.
#pragma once

namespace velophon {

// A block: 32 subband samples of one time slot of one channel, subband 0
// first, full scale 1.0.
constexpr int subbandCount = 32;
// The subbands below a quarter of the sampling rate: all that output at half
// the rate can carry. The half-rate driver synthesises only these (the
// others as zero), so nothing above folds back into the band.
constexpr int halfRateSubbandCount = 16;

// Zero in subbands halfRateSubbandCount..31 of a block.
inline void clearUpperSubbands(float* block)
{
    for (int s = halfRateSubbandCount; s < subbandCount; ++s) block[s] = 0.0f;
}

// [channel 0..1][block 0..2][subband 0..31], subband fastest.
struct SubbandBuffer {
    alignas(32) float values[2][3][subbandCount] = {};

    float* block(int channel, int block) { return values[channel][block]; }
};

}  // namespace velophon
