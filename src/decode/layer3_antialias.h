// SPDX-License-Identifier: MIT
// Layer III alias reduction: butterflies across the boundaries between
// neighbouring subbands of one channel's reordered spectrum.
#pragma once

#include "decode/layer3_side_info.h"

namespace velophon {

struct DecoderInstance;

struct AntialiasState {
    float spectrum[576] = {};  // AntialiasSpectrum: line t of subband s at 18s + t
    // Run the plain antialias instead of the vector form (same values), so
    // that tests can compare the two on whole streams.
    bool plainForm = false;
};

// The eight butterfly factor pairs, from c = -0.6, -0.535, ... stored as
// floats: cs = 1 / sqrt(1 + c^2), ca = c / sqrt(1 + c^2), in double, stored
// as floats. Built on the first call.
struct AntialiasCoefficients {
    float cs[8];
    float ca[8];
};
const AntialiasCoefficients& antialiasCoefficients();

// out = in, then, except in a pure short granule, the butterflies of k = 0..7
// across the boundary below subband s + 1 for s = 0..30 (only s = 0 in a mixed
// short granule). Every butterfly reads the unmodified input.
void antialias(const float in[576], float out[576], const GranuleInfo& granule);

// The granule path's step after reorderChannel: state's ReorderedSpectrum into
// AntialiasSpectrum with the side information of (granule, channel).
void antialiasChannel(DecoderInstance& instance, int granule, int channel);

}  // namespace velophon
