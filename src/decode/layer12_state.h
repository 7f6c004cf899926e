// SPDX-License-Identifier: MIT
// The per-frame working arrays of Layers I and II.
#pragma once

#include <cstdint>

#include "decode/layer1_frame_plan.h"
#include "decode/layer2_dequantise_scale.h"
#include "decode/layer2_read_plan.h"

namespace velophon {

struct DecoderInstance;

struct Layer12State {
    uint8_t allocation[2][32] = {};     // [channel][subband]
    uint8_t scfsi[2][32] = {};          // [channel][subband], Layer II only
    uint8_t scaleIndex[2][3][32] = {};  // [channel][part][subband]; Layer I uses part 0
    // [channel][block][subband]; Layer I uses block 0. Aligned for whole-register loads.
    alignas(32) int32_t sampleCodes[2][3][32] = {};
    Layer2ReadPlan readPlan;         // Layer II: the frame's sample reads
    Layer2ScalingConstants scaling;  // Layer II: the frame's dequantisation and scale constants
    Layer1FramePlan layer1Plan;      // Layer I: the frame's reads and constants
};

// Zeroes these arrays and the subband buffer (part of the decoder reset).
void resetLayerState(DecoderInstance& instance);

}  // namespace velophon
