// SPDX-License-Identifier: MIT
// The bit reader: most significant bit first over the input ring. The next
// unread bits are those of the 64-bit value currentWord:nextWord from
// bitOffset down, so any field of up to 32 bits is one shift, and a read
// steps at most one word. These are the decoder's inner loop, hence inline.
#pragma once

#include <cstdint>

#include "input/input_ring.h"
#include "input/input_state.h"

namespace velophon {

// The next n bits (0..32), right-aligned, nothing consumed.
inline uint32_t peekBits(const InputState& input, int32_t n)
{
    const BitReader& reader = input.reader;
    const uint64_t window = (static_cast<uint64_t>(reader.currentWord) << 32 | reader.nextWord)
                            << reader.bitOffset;
    // Shifting by 63 - n after 1 keeps every shift below 64, also for n = 0.
    return static_cast<uint32_t>((window >> 1) >> (63 - n));
}

// Consumes n bits (0..32); one word step at most.
inline void skipBits(InputState& input, int32_t n)
{
    BitReader& reader = input.reader;
    reader.bitOffset += n;
    if (reader.bitOffset > 31) {
        reader.bitOffset -= 32;
        stepWord(input);
    }
}

// The next n bits (0..32), right-aligned, consumed.
inline uint32_t readBits(InputState& input, int32_t n)
{
    const uint32_t value = peekBits(input, n);
    skipBits(input, n);
    return value;
}

inline uint32_t readBit(InputState& input)
{
    return readBits(input, 1);
}

// Back to ring word 0, bit 0, with the cache to be reloaded by the next sync
// search; the ring, primed and the end flag stay as they are.
void rewindToRingStart(BitReader& reader);

}  // namespace velophon
