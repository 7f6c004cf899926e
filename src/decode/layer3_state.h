// SPDX-License-Identifier: MIT
// State of Layer III decoding: the records of the bitstream stages (side
// information, scale factors, quantised spectrum) and of the spectrum stages
// (dequantisation, stereo, reordering, antialias, hybrid filterbank and its
// overlap store), one member per stage record.
#pragma once

#include "decode/layer3_antialias.h"
#include "decode/layer3_dequantise.h"
#include "decode/layer3_huffman.h"
#include "decode/layer3_huffman_lookup.h"
#include "decode/layer3_hybrid.h"
#include "decode/layer3_overlap.h"
#include "decode/layer3_reorder.h"
#include "decode/layer3_scale_factors.h"
#include "decode/layer3_side_info.h"
#include "decode/layer3_stereo.h"

namespace velophon {

struct Layer3State {
    SideInfo sideInfo;
    ScaleFactors scaleFactors[2];
    QuantizedSpectrum quantized;
    // The look-up form in use; tests select the tree walk to compare the two.
    CodewordDecoder codewordDecoder = decodeCodewordByLookup;
    // One time slot of the hybrid output gathered across the 32 subbands for
    // the synthesis; shared by all Layer III blocks of both channels.
    float gatherBlock[32] = {};
    // A granule's 18 time slots of each channel gathered across the subbands,
    // for the stereo path that synthesises both channels' blocks together.
    alignas(64) float gatheredSlots[2][18][32] = {};
    DequantState dequant;
    StereoState stereo;
    ReorderState reorder;
    AntialiasState antialias;
    HybridState hybrid;
    OverlapStore overlap;
};

}  // namespace velophon
