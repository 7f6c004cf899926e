// SPDX-License-Identifier: MIT
#include "playback/output_ring.h"

#include <atomic>

#include "boundary/library_state.h"

namespace velophon {

using namespace platform;

// Ties each wave header in locked global memory to its static PCM area, and finds the slot again
// from a bare header pointer. Headers must be allocated before they can be armed; setSlotLength
// and markSlotPrepared then act on one header at a time. All bookkeeping sits in
// state.playback.ring.
alignas(64) constinit int16_t outputAreas[outputSlotCount][slotValues] = {};

int16_t* slotArea(int k)
{
    return state.playback.ring.pcm[k];
}

int slotIndexOf(const void* header)
{
    // Slots without a header hold nullptr, so a null argument would otherwise match the first of
    // them.
    if (header == nullptr) return -1;
    for (int k = 0; k < outputSlotCount; ++k) {
        if (state.playback.ring.slots[k].header == header) return k;
    }
    return -1;
}

int32_t allocateHeaders()
{
    OutputRing& ring = state.playback.ring;
    // A second prepare without a release in between replaces the first set.
    freeHeaders();
    for (int k = 0; k < outputSlotCount; ++k) {
        OutputSlot& slot = ring.slots[k];
        slot.memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, sizeof(WAVEHDR));
        slot.header = slot.memory ? static_cast<WAVEHDR*>(GlobalLock(slot.memory)) : nullptr;
        // The failing slot is undone here because its block was never locked, while freeHeaders
        // unlocks whatever it finds. With memory nulled, freeHeaders skips this slot and releases
        // only slots 0 to k - 1.
        if (slot.header == nullptr) {
            if (slot.memory) GlobalFree(slot.memory);
            slot.memory = nullptr;
            freeHeaders();
            return 0;
        }
        *slot.header = WAVEHDR{};
        slot.header->lpData = reinterpret_cast<char*>(ring.pcm[k]);
        slot.header->dwBufferLength = slotLength;
        slot.onDevice = 0;
        slot.played = 0;
    }
    return 1;
}

void freeHeaders()
{
    for (OutputSlot& slot : state.playback.ring.slots) {
        if (slot.memory == nullptr) continue;
        GlobalUnlock(slot.memory);
        GlobalFree(slot.memory);
        slot.memory = nullptr;
        slot.header = nullptr;
        slot.onDevice = 0;
    }
}

void armSlots()
{
    for (OutputSlot& slot : state.playback.ring.slots) {
        if (slot.header == nullptr) continue;
        setSlotLength(slot.header, slotLength);
        markSlotPrepared(slot.header);
    }
}

void setSlotLength(WAVEHDR* header, uint32_t bytes)
{
    std::atomic_ref<DWORD>(header->dwBufferLength).store(bytes, std::memory_order_relaxed);
}

uint32_t slotLengthOf(const WAVEHDR* header)
{
    return std::atomic_ref<DWORD>(const_cast<WAVEHDR*>(header)->dwBufferLength)
        .load(std::memory_order_relaxed);
}

void markSlotPrepared(WAVEHDR* header)
{
    // The assignment replaces the whole flag word, so a WHDR_DONE left from the last playing goes
    // too.
    header->dwFlags = WHDR_PREPARED;
    int k = slotIndexOf(header);
    if (k >= 0) state.playback.ring.slots[k].played = 0;
}

}  // namespace velophon
