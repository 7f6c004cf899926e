// Layer III scale factors of one granule and channel, read from the main-data
// reservoir.
#pragma once

#include <cstdint>

#include "decode/layer3_side_info.h"

namespace velophon {

// Per channel; the values carry over between granules and frames, which is
// what lets granule 1 reuse granule 0's factors (scfsi).
struct ScaleFactors {
    int32_t longFactors[23] = {};      // bands 0..20 read; 21 never read; 22 zeroed by each long read
    int32_t shortFactors[3][13] = {};  // [window][band]; bands 0..11 read; 12 zeroed by each short read
};

struct ScaleFactorLength {
    uint8_t slen1;
    uint8_t slen2;
};

// (slen1, slen2) by scalefacCompress.
extern const ScaleFactorLength scaleFactorLengths[16];

// Reads the factors of (granule, channel) from the reservoir into
// factors[channel]. Long groups whose scfsi flag is set keep their values in
// granule 1. Nothing is checked against part23Length: the Huffman decoder
// realigns the reservoir afterwards.
void readScaleFactors(ScaleFactors (&factors)[2], const SideInfo& sideInfo, int granule, int channel);

}  // namespace velophon
