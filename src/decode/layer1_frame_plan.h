// SPDX-License-Identifier: MIT
// Layer I by plan: once per frame, after the scale factors, the sample reads
// of a time slot are laid out as a list (code width, where the code goes) and
// every subband's dequantisation and scale constants are gathered, so that the
// twelve time slots run down the list and through one pass per slot without
// going back to the allocation or the scale indices.
#pragma once

#include <cstdint>
#include <span>

#include "platform/cpu_level.h"

namespace velophon {

struct DecoderInstance;

struct Layer1FramePlan {
    // The coded subbands in stream order: subband by subband, channel 0
    // before channel 1. readWidth is the code's width, readCode its place in
    // block 0 of sampleCodes seen flat (channel x 96 + subband).
    int8_t readWidth[64] = {};
    int16_t readCode[64] = {};
    int32_t readCount = 0;
    // Reads from here on are stored for both channels (the subbands from the
    // joint bound on of a stereo frame).
    int32_t sharedFrom = 0;

    // [channel][subband], what dequantiseLayer1 and scaleLayer1 use: the
    // code's low bits (lowMask) plus 1 times factor, rounded to float, moved
    // down by shift (2^a x factor) where the code's top bit (topBit) is
    // clear, rounded again, times the scale factor. A subband without
    // allocation keeps 0 in all of them but scale, so any code gives +0.
    alignas(32) int32_t lowMask[2][32] = {};
    alignas(32) int32_t topBit[2][32] = {};
    alignas(32) double factor[2][32] = {};
    alignas(32) double shift[2][32] = {};
    alignas(32) float scale[2][32] = {};
};

// Builds instance.decode.layer12.layer1Plan from the frame's layout, allocation
// and scale indices (after readLayer1ScaleFactors), and sets the codes of
// the subbands without allocation to 0.
void planLayer1Frame(DecoderInstance& instance);

// readLayer1Samples down the plan: the same codes, bits and word steps. The
// codes of subbands without allocation keep the plan's zeros, which
// readLayer1Samples would write, as nothing else writes the codes during a
// frame.
void readLayer1PlannedSamples(DecoderInstance& instance);

// dequantiseLayer1 then scaleLayer1 in one pass, from the plan, in the
// form picked at load: the same values bit for bit in every form.
void dequantiseScaleLayer1(DecoderInstance& instance);

// The forms: subband by subband in plain C++, four subbands a step (SSE2),
// eight a step (AVX2); the vector forms exist on x86-64 only.
using Layer1DequantiseScaleForm = void (*)(DecoderInstance& instance);
std::span<const CpuForm<Layer1DequantiseScaleForm>> layer1DequantiseScaleForms();
void dequantiseScaleLayer1Plain(DecoderInstance& instance);
#if defined(__x86_64__)
void dequantiseScaleLayer1Sse2(DecoderInstance& instance);
void dequantiseScaleLayer1Avx2(DecoderInstance& instance);
#endif

}  // namespace velophon
