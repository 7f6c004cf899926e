// SPDX-License-Identifier: MIT
#include "decode/layer3_overlap.h"

namespace velophon {

void requestOverlapReset(OverlapStore& store)
{
    // Release order pairs with the acquire load in takeOverlapReset: a decoding thread that sees
    // the flag raised also sees what the requesting thread wrote before raising it.
    store.overlapResetPending.store(true, std::memory_order_release);
}

void takeOverlapReset(OverlapStore& store)
{
    if (!store.overlapResetPending.load(std::memory_order_acquire)) return;
    for (auto& channel : store.values) {
        for (auto& subband : channel) {
            for (float& value : subband) value = 0.0f;
        }
    }
    store.overlapResetPending.store(false, std::memory_order_relaxed);
}

}  // namespace velophon
