// SPDX-License-Identifier: MIT
#include "synthesis/subband_equaliser.h"

#include <bit>
#include <cstring>

namespace velophon {

void getEqualiserGains(const SubbandEqualiser& equaliser, float* destination)
{
    const SubbandEqualiser& eq = equaliser;
    for (int b = 0; b < subbandCount; ++b) {
        uint32_t bits = eq.gains[b].load(std::memory_order_relaxed);
        std::memcpy(&destination[b], &bits, sizeof bits);
    }
}

void setEqualiserGains(SubbandEqualiser& equaliser, const float* source)
{
    SubbandEqualiser& eq = equaliser;
    const uint32_t unityBits = std::bit_cast<uint32_t>(SubbandEqualiser::unityGain);
    uint32_t bits[subbandCount];
    std::memcpy(bits, source, sizeof bits);
    for (int b = 0; b < subbandCount; ++b) eq.gains[b].store(bits[b], std::memory_order_relaxed);

    // The decoding thread may read the list meanwhile: the count drops to 0
    // first, and each entry is written before the count is raised past it.
    eq.activeCount.store(0, std::memory_order_release);
    int32_t count = 0;
    for (int b = 0; b < subbandCount; ++b) {
        if (bits[b] == unityBits) continue;
        eq.activeBands[count].store(b, std::memory_order_relaxed);
        ++count;
        eq.activeCount.store(count, std::memory_order_release);
    }
}

void applyEqualiser(const SubbandEqualiser& equaliser, float* block)
{
    const SubbandEqualiser& eq = equaliser;
    int32_t count = eq.activeCount.load(std::memory_order_acquire);
    // The list is ascending. While the host rebuilds it, a count read before
    // the rebuild can reach entries of the old list behind new ones, and the
    // same subband may appear twice: only entries above the last one applied
    // are taken, so no subband is multiplied twice.
    int32_t last = -1;
    for (int32_t i = 0; i < count; ++i) {
        int32_t b = eq.activeBands[i].load(std::memory_order_relaxed);
        if (b <= last) continue;
        last = b;
        block[b] = block[b] * std::bit_cast<float>(eq.gains[b].load(std::memory_order_relaxed));
    }
}

}  // namespace velophon
