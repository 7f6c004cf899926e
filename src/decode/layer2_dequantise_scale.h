// SPDX-License-Identifier: MIT
// Layer II dequantisation and scaling in one pass per granule. The constants
// of every subband (offset, quotient, shift, the three scale factors) are
// gathered once per frame; the pass then does, for every sample, what
// dequantiseLayer2 followed by scaleLayer2 do: the dequantised value rounded
// to float, then times the scale factor in double and rounded to float again.
// The second product is of two floats, exact in double, so its rounding is
// that of a float multiplication; the first is computed in double.
#pragma once

#include <cstdint>
#include <span>

#include "platform/cpu_level.h"

namespace velophon {

struct DecoderInstance;

struct Layer2ScalingConstants {
    // [channel][subband]. A subband without samples (no allocation, or at or
    // beyond the limit) keeps 0 for all four, so any code gives +0.
    alignas(32) int32_t offset[2][32] = {};
    alignas(32) int32_t codeMask[2][32] = {};  // all ones where the subband has samples
    alignas(32) double factor[2][32] = {};     // C / 2^(x-1)
    alignas(32) double shift[2][32] = {};      // C x D
    // [channel][part][subband]: the scale factors as floats; 1 where there is no
    // subband, since scaleLayer2 leaves those values alone.
    alignas(32) float scale[2][3][32] = {};
};

// Builds instance.decode.layer12.scaling for the frame's channels from its
// allocation and scale indices (after readLayer2ScaleFactors).
void prepareLayer2Scaling(DecoderInstance& instance);

// dequantiseLayer2 then scaleLayer2(part) in one pass, in the form picked at
// load. A part outside 0..2 dequantises only, as scaleLayer2 then leaves the
// values alone.
void dequantiseScaleLayer2(DecoderInstance& instance, int32_t part);

// The forms: sample by sample in plain C++, four subbands a step (SSE2),
// eight a step (AVX2); the vector forms exist on x86-64 only.
using Layer2DequantiseScaleForm = void (*)(DecoderInstance& instance, int32_t part);
std::span<const CpuForm<Layer2DequantiseScaleForm>> layer2DequantiseScaleForms();
void dequantiseScaleLayer2Plain(DecoderInstance& instance, int32_t part);
#if defined(__x86_64__)
void dequantiseScaleLayer2Sse2(DecoderInstance& instance, int32_t part);
void dequantiseScaleLayer2Avx2(DecoderInstance& instance, int32_t part);
#endif

}  // namespace velophon
