// The input ring: the last 2048-byte chunk of the audio stream, as 512 words
// stored exactly as delivered and read big-endian, and the stepping of the
// bit reader from one word to the next.
#pragma once

#include <atomic>
#include <cstdint>

namespace velophon {

constexpr int32_t ringWords = 512;
constexpr int32_t ringBytes = ringWords * 4;

struct InputRing {
    uint32_t words[ringWords] = {};  // bytes in delivery order; use loadWord to read one
    int32_t validWords = ringWords;  // 512 after a refill that delivered data, 0 after one that did not
    // Set by a refill that delivered nothing. Written by the decoding thread,
    // read by the host's commands, cleared by the stream resets.
    std::atomic<uint8_t> endOfStream{0};
};

// Ring word i as a big-endian value (first delivered byte most significant).
// Any index is reduced to the ring, so a dry ring is never read outside.
uint32_t loadWord(int32_t index);

// True once a refill has delivered nothing (relaxed: only this flag is shared).
inline bool endOfStreamSeen(const InputRing& ring)
{
    return ring.endOfStream.load(std::memory_order_relaxed) != 0;
}

// Reads the next chunk into the ring; an empty read ends the stream.
void refillInputRing();

// Moves the bit reader onto the next word, refilling the ring when it steps
// onto the ring's last word (that word is already held in the cache).
void stepWord();

// Loads currentWord and nextWord from the ring at the reader's wordIndex.
void reloadCache();

// Part of the stream reset: clears the end flag and puts the reader back to
// word 0, unprimed, so the next sync search refills the ring first.
void resetInput();

}  // namespace velophon
