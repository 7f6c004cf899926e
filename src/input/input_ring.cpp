// SPDX-License-Identifier: MIT
#include "input/input_ring.h"

#include "input/input_state.h"
#include "input/stream_source.h"

namespace velophon {

uint32_t loadWord(const InputRing& ring, int32_t index)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&ring.words[index & (ringWords - 1)]);
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

namespace {

// Reads the next chunk into the ring; false when the stream delivered nothing.
// Any delivered byte makes a chunk: a short read counts as a whole one, the
// words behind the data (zeroed by the read) read as stream data.
bool readNextChunk(InputState& input)
{
    InputRing& ring = input.ring;
    ring.chunkBytes = readStreamBytes(input, ringWords);
    ring.validWords = ring.chunkBytes == 0 ? 0 : ringWords;
    return ring.chunkBytes != 0;
}

// The ring index after `index` in stream order. Once the ring is dry
// (validWords 0) the reader keeps cycling inside the ring; its bits are
// meaningless then, and the decoders stop at their next end-of-stream test.
int32_t followingIndex(int32_t index, int32_t validWords)
{
    if (validWords <= 0) return index & (ringWords - 1);
    return index >= validWords ? index - validWords : index;
}

void setEndOfStream(InputRing& ring)
{
    ring.endOfStream.store(1, std::memory_order_relaxed);
}

}  // namespace

void refillInputRing(InputState& input)
{
    if (!readNextChunk(input)) setEndOfStream(input.ring);
}

void stepWord(InputState& input)
{
    InputRing& ring = input.ring;
    BitReader& reader = input.reader;
    const int32_t next = reader.wordIndex + 1;
    if (next < ring.validWords - 1) {
        // Neither the refill nor a wrap: the steps below come to this.
        reader.wordIndex = next;
        reader.currentWord = reader.nextWord;
        reader.nextWord = loadWord(ring, next + 1);
        return;
    }
    reader.wordIndex += 1;
    if (ring.validWords == 0) {
        // Past the stream's last word: the stream has ended under the reader
        // once a bit beyond that word is consumed. A frame that ends exactly
        // with it steps here with nothing consumed yet, and stays whole.
        ring.stepsPastLastWord += 1;
        if (ring.stepsPastLastWord > 1 || reader.bitOffset > 0) setEndOfStream(ring);
    } else if (reader.wordIndex == ring.validWords - 1 && !readNextChunk(input)) {
        // The word at wordIndex, already in nextWord, is the stream's last.
        ring.stepsPastLastWord = 0;
    }
    // The word at wordIndex is already in nextWord, so the ring may have been overwritten.
    reader.wordIndex = followingIndex(reader.wordIndex, ring.validWords);
    reader.currentWord = reader.nextWord;
    reader.nextWord = loadWord(ring, followingIndex(reader.wordIndex + 1, ring.validWords));
}

void reloadCache(InputState& input)
{
    BitReader& reader = input.reader;
    const InputRing& ring = input.ring;
    reader.currentWord = loadWord(ring, reader.wordIndex);
    reader.nextWord = loadWord(ring, followingIndex(reader.wordIndex + 1, ring.validWords));
}

bool streamByteAhead(InputState& input, int32_t offset, uint8_t& byte)
{
    InputRing& ring = input.ring;
    const BitReader& reader = input.reader;
    if (ring.validWords == 0) {
        // Dry: only the last word, while the reader holds it, is left.
        const int32_t at = reader.bitOffset / 8 + offset;
        if (ring.stepsPastLastWord > 0 || at >= 4) return false;
        byte = static_cast<uint8_t>(reader.currentWord >> (24 - 8 * at));
        return true;
    }
    // Position counted from the start of the ring's chunk. On the ring's last
    // word the ring holds the next chunk already (the word itself is cached).
    const bool onLastWord = reader.wordIndex == ring.validWords - 1;
    const int32_t at = reader.wordIndex * 4 + reader.bitOffset / 8 + offset;
    if (onLastWord && at < ringBytes) {
        byte = static_cast<uint8_t>(reader.currentWord >> (24 - 8 * (at - (ringBytes - 4))));
        return true;
    }
    const int32_t inRing = onLastWord ? at - ringBytes : at;
    if (inRing < ringBytes) {
        if (inRing >= ring.chunkBytes) return false;
        byte = reinterpret_cast<const uint8_t*>(ring.words)[inRing];
        return true;
    }
    const int32_t inAhead = inRing - ringBytes;
    if (inAhead >= readAheadUntil(input, inAhead + 1)) return false;
    byte = reinterpret_cast<const uint8_t*>(ring.aheadWords)[inAhead];
    return true;
}

void resetInput(InputState& input)
{
    InputRing& ring = input.ring;
    ring.endOfStream.store(0, std::memory_order_relaxed);
    ring.validWords = ringWords;
    ring.chunkBytes = 0;
    ring.stepsPastLastWord = 0;
    ring.aheadBytes = -1;
    BitReader& reader = input.reader;
    reader.wordIndex = 0;
    reader.bitOffset = 0;
    reader.currentWord = 0;
    reader.nextWord = 0;
    reader.primed = 0;
    reader.reloadPending = 1;
}

}  // namespace velophon
