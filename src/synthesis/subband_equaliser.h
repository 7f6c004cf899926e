// SPDX-License-Identifier: MIT
// The 32-band subband equaliser: a gain per subband, applied to each block of
// subband samples before the synthesis.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "synthesis/subband_buffer.h"

namespace velophon {

// The host's thread sets the gains while the decoding thread applies them, so
// every field is atomic. Gains are kept as their 32-bit patterns: they are
// copied and compared bit for bit.
struct SubbandEqualiser {
    std::atomic<uint32_t> gains[subbandCount];
    // Subbands whose gain pattern differs from unityGain, ascending; only the
    // first activeCount entries are valid, and every entry is always 0..31.
    std::atomic<int32_t> activeBands[subbandCount];
    static constexpr float unityGain = 1.0f;
    std::atomic<int32_t> activeCount{0};

private:
    // Defined before the constructor that delegates to it: a constant
    // evaluation may only call a constructor already defined.
    template <size_t... Band>
    constexpr explicit SubbandEqualiser(std::index_sequence<Band...>)
        : gains{((void)Band, std::bit_cast<uint32_t>(unityGain))...}, activeBands{}
    {
    }

public:
    // Every gain at unity, no active subband; constant, so that the library
    // state is initialised at build time.
    constexpr SubbandEqualiser() : SubbandEqualiser(std::make_index_sequence<subbandCount>{}) {}
};

// Copies the 32 gains, bit for bit.
void getEqualiserGains(const SubbandEqualiser& equaliser, float* destination);
// Takes 32 gains bit for bit and rebuilds the list of active subbands.
void setEqualiserGains(SubbandEqualiser& equaliser, const float* source);
// Multiplies the listed subbands of a block by their gains, in place.
void applyEqualiser(const SubbandEqualiser& equaliser, float* block);

}  // namespace velophon
