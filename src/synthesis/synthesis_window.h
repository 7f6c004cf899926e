// SPDX-License-Identifier: MIT
// The synthesis window D[0..511] in 16-bit fixed point (scaled by 2^14),
// arranged as coefficient pairs for the window loop.
#pragma once

#include <cstdint>

namespace velophon {

// Pair (k, j) meets the history values V[128k + j] and V[128k + 96 + j]:
// first D[64k + j], then D[64k + 32 + j].
struct SynthesisWindow {
    int16_t pairs[8][32][2];
};

extern const SynthesisWindow synthesisWindow;

}  // namespace velophon
