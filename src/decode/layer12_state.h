// The per-frame working arrays of Layers I and II.
#pragma once

#include <cstdint>

namespace velophon {

struct Layer12State {
    uint8_t allocation[2][32] = {};      // [channel][subband]
    uint8_t scfsi[2][32] = {};           // [channel][subband], Layer II only
    uint8_t scaleIndex[2][3][32] = {};   // [channel][part][subband]; Layer I uses part 0
    int32_t sampleCodes[2][3][32] = {};  // [channel][block][subband]; Layer I uses block 0
};

// Zeroes these arrays and the subband buffer (part of the decoder reset).
void resetLayerState();

}  // namespace velophon
