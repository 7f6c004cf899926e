// SPDX-License-Identifier: MIT
// The ring of ten output buffers: static, contiguous PCM areas and their
// wave headers in locked global memory.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/wave_out.h"

namespace velophon {

constexpr int outputSlotCount = 10;
// 8 frames of 1152 two-channel samples, the largest fill.
constexpr uint32_t slotLength = 36864;
constexpr int slotValues = static_cast<int>(slotLength / 2);

struct OutputSlot {
    platform::HGLOBAL memory = nullptr;   // the header's global memory block
    platform::WAVEHDR* header = nullptr;  // locked while allocated
    // Written to the device and not yet handed back: such a slot must not be refilled.
    std::atomic<uint8_t> onDevice{0};
    // WHDR_DONE as this side sees it: cleared by every arm and fill, set when
    // the device hands the buffer back (the device's own flag word is written
    // on its service thread, so it is not read here).
    std::atomic<uint8_t> played{0};
};

// The ten PCM areas, zero at load. They live outside the state record, in
// zero-filled storage, so a page of them takes memory only once a fill
// writes it (a decode into a file uses one area, playback the first part
// of each).
extern int16_t outputAreas[outputSlotCount][slotValues];

struct OutputRing {
    // Slot k's area begins slotLength * k bytes after slot 0's: the
    // sample-pair query and the single-buffer decodes rely on it.
    int16_t (*pcm)[slotValues] = outputAreas;
    OutputSlot slots[outputSlotCount];
};

// First 16-bit value of slot k's PCM area.
int16_t* slotArea(int k);
// The slot whose header this is, -1 for any other pointer.
int slotIndexOf(const void* header);

// Allocates and locks the ten headers; on failure frees what was allocated and returns 0.
int32_t allocateHeaders();
void freeHeaders();
// Every slot's dwBufferLength = slotLength and dwFlags = WHDR_PREPARED.
void armSlots();

// Header fields that the decoding thread writes while the host reads them.
void setSlotLength(platform::WAVEHDR* header, uint32_t bytes);
uint32_t slotLengthOf(const platform::WAVEHDR* header);
// dwFlags = WHDR_PREPARED, and the slot counts as not yet played.
void markSlotPrepared(platform::WAVEHDR* header);

}  // namespace velophon
