// Subband samples handed from the layer decoders to the synthesis.
#pragma once

namespace velophon {

// A block: 32 subband samples of one time slot of one channel, subband 0
// first, full scale 1.0.
constexpr int subbandCount = 32;

// [channel 0..1][block 0..2][subband 0..31], subband fastest.
struct SubbandBuffer {
    alignas(32) float values[2][3][subbandCount] = {};

    float* block(int channel, int block) { return values[channel][block]; }
};

}  // namespace velophon
