// SPDX-License-Identifier: MIT
// Layer III reordering: regroups the lines of short blocks so that each
// subband holds its three windows interleaved, line by line.
#pragma once

#include <cstdint>

#include "decode/layer3_side_info.h"

namespace velophon {

struct DecoderInstance;

struct ReorderState {
    float spectrum[576] = {};  // ReorderedSpectrum, one channel at a time
};

// Long, start and stop granules are copied unchanged. In a short granule,
// band s of width W (bands 0..12, or 3..12 above the two long subbands of a
// mixed granule) moves line f of window w from 3 * shortBound[s] + w * W + f
// to 3 * shortBound[s] + 3 * f + w.
void reorder(const float in[576], float out[576], const GranuleInfo& granule, int32_t rateTable);

// The granule path's first step for an output channel: reorders state's
// StereoSpectrum of the channel into ReorderedSpectrum with the side
// information of (granule, channel).
void reorderChannel(DecoderInstance& instance, int granule, int channel);

}  // namespace velophon
