// SPDX-License-Identifier: MIT
// The second halves of the last inverse MDCT of every subband, per channel,
// added to the first half of the next granule's transform.
#pragma once

#include <atomic>

namespace velophon {

struct OverlapStore {
    float values[2][32][18] = {};
    // Raised at load and by the reservoir's reset (host thread); taken by the
    // next subband transform (decoding thread), which clears both channels.
    std::atomic<bool> overlapResetPending{true};
};

// Asks for both channels' overlap values to be cleared before the next
// subband is transformed. Called by the reservoir's reset.
void requestOverlapReset(OverlapStore& store);

// Clears the overlap values when a reset was requested; called at the start of
// every subband transform.
void takeOverlapReset(OverlapStore& store);

}  // namespace velophon
