// SPDX-License-Identifier: MIT
// The input ring: the last 2048-byte chunk of the audio stream, as 512 words
// stored exactly as delivered and read big-endian, and the stepping of the
// bit reader from one word to the next.
#pragma once

#include <atomic>
#include <cstdint>

namespace velophon {

struct InputState;

constexpr int32_t ringWords = 512;
constexpr int32_t ringBytes = ringWords * 4;
// The farthest a look ahead reaches from the reader's position, in bytes.
constexpr int32_t lookAheadReach = 2 * ringBytes - 4;

struct InputRing {
    uint32_t words[ringWords] = {};  // bytes in delivery order; use loadWord to read one
    int32_t validWords = ringWords;  // 512 after a refill that delivered data, 0 after one that did not
    int32_t chunkBytes = 0;          // bytes the stream delivered into words (the rest reads as zero)
    // Once the ring is dry (validWords 0), the steps the reader has taken past
    // the stream's last word, the word it held when the refill found nothing.
    int32_t stepsPastLastWord = 0;
    // Up to two chunks after the ring's, read early by a look ahead across
    // the ring's end and handed to the next reads instead of reading the stream.
    uint32_t aheadWords[2 * ringWords] = {};
    int32_t aheadBytes = -1;  // bytes in aheadWords, -1 while nothing is read ahead
    // Set once the reader has consumed bits beyond the stream's last word (or
    // a refill with nothing in hand delivered nothing). Written by the
    // decoding thread, read by the host's commands, cleared by the stream resets.
    std::atomic<uint8_t> endOfStream{0};
};

// Ring word i as a big-endian value (first delivered byte most significant).
// Any index is reduced to the ring, so a dry ring is never read outside.
uint32_t loadWord(const InputRing& ring, int32_t index);

// True once the stream has ended under the reader (relaxed: only this flag is shared).
inline bool endOfStreamSeen(const InputRing& ring)
{
    return ring.endOfStream.load(std::memory_order_relaxed) != 0;
}

// Reads the next chunk into the ring for a reader that holds nothing of the
// stream (priming, discarding chunks): an empty read ends the stream at once.
void refillInputRing(InputState& input);

// Moves the bit reader onto the next word, refilling the ring when it steps
// onto the ring's last word (that word is already held in the cache). When
// that refill finds nothing, the word is still read: the end of the stream is
// seen at the first step that leaves bits consumed beyond it.
void stepWord(InputState& input);

// Loads currentWord and nextWord from the ring at the reader's wordIndex.
void reloadCache(InputState& input);

// Byte `offset` of the stream counted from the reader's position (which must
// be byte-aligned), looking across the ring's end into the next chunk, which
// is then read ahead. False when the stream holds no such byte. offset must
// stay below lookAheadReach.
bool streamByteAhead(InputState& input, int32_t offset, uint8_t& byte);

// Part of the stream reset: clears the end flag, forgets a chunk read ahead
// and puts the reader back to word 0, unprimed, so the next sync search
// refills the ring first.
void resetInput(InputState& input);

}  // namespace velophon
