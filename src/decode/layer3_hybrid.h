// SPDX-License-Identifier: MIT
// The Layer III hybrid filterbank of one subband: inverse MDCT with the
// subband's window, overlapped with the previous granule's second half.
#pragma once

#include <cstdint>
#include <span>

#include "decode/layer3_imdct_vector.h"
#include "decode/layer3_overlap.h"
#include "decode/layer3_side_info.h"
#include "platform/cpu_level.h"

namespace velophon {

struct DecoderInstance;

struct HybridState {
    float output[576] = {};  // HybridOutput: time slot t of subband s at 18s + t
    // Run the plain imdct instead of imdctVector (same values), so that tests
    // can compare the two on whole streams.
    bool plainTransform = false;
};

// An inverse MDCT form: imdct or imdctVector.
using ImdctForm = void (*)(const float in[18], float out[36], uint32_t blockType);

// Transforms the 18 antialiased lines of subband s of one channel into its
// 18 time samples of this granule (out) and keeps the transform's second half
// in the overlap store for the next granule. The two lowest subbands of a
// mixed short granule use the long window; the others use the granule's
// block type. A pending overlap reset clears both channels first. The
// transform is imdctVector unless another form is given.
void hybridSubband(const float in[18], float out[18], int32_t subband, int32_t channel,
                   const GranuleInfo& granule, OverlapStore& overlap, ImdctForm transform = imdctVector);

// How hybridChannel transforms a channel: each subband by its own transform,
// or, with pairs, two long subbands at once and the
// short ones by hybridShortAvx2, and with quads two long pairs of one block
// type at once. Every form gives imdct's values.
struct HybridForm {
    ImdctForm subband;
    bool pairs;
    bool quads;
};
// plain (imdct), sse2 (imdctVector), avx2 (pairs) and avx512 (quads); the
// vector forms on x86-64 only.
std::span<const CpuForm<HybridForm>> hybridForms();

// The granule path's step after antialiasChannel: subbands 0..31 of state's
// AntialiasSpectrum, in order, into HybridOutput, with the channel's overlap
// and the side information of (granule, channel), in the form picked at load
// (imdct where plainTransform is set).
void hybridChannel(DecoderInstance& instance, int granule, int channel);
// The same in the given form.
void hybridChannelInForm(DecoderInstance& instance, int granule, int channel, const HybridForm& form);

}  // namespace velophon
