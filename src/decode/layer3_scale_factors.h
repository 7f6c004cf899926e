// SPDX-License-Identifier: MIT
// Layer III scale factors of one granule and channel, read from the main-data
// reservoir.
#pragma once

#include <cstdint>

#include "decode/layer3_side_info.h"

namespace velophon {

struct DecoderInstance;

// Per channel; the values carry over between granules and frames, which is
// what lets granule 1 reuse granule 0's factors (scfsi).
struct ScaleFactors {
    int32_t longFactors[23] = {};      // bands 0..20 read; 21 never read; 22 zeroed by each long read
    int32_t shortFactors[3][13] = {};  // [window][band]; bands 0..11 read; 12 zeroed by each short read
    // Lower rates, intensity-stereo right channel: the position that marks a
    // band as not intensity-coded, 2^slen - 1 for the partition the band's
    // factor came from, and the step of the positions (intensity_scale).
    int32_t longIllegal[23] = {};
    int32_t shortIllegal[3][13] = {};
    int32_t intensityScale = 0;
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
void readScaleFactors(DecoderInstance& instance, ScaleFactors (&factors)[2], const SideInfo& sideInfo,
                      int granule, int channel);

// The lower-rate form (one granule): the factors of the four partitions of
// info's block kind with the lengths that scalefacCompress gives, which
// differ for the right channel of an intensity-stereo frame
// (intensityRight). Sets info.preflag, which the lower rates derive from
// scalefacCompress. Bands without a factor (long 21, 22; short 12) read 0.
void readLowerRateScaleFactors(DecoderInstance& instance, ScaleFactors& factors, GranuleInfo& info,
                               bool intensityRight);

}  // namespace velophon
