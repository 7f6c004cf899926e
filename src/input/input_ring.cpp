#include "input/input_ring.h"

#include "boundary/library_state.h"
#include "input/stream_source.h"

namespace velophon {

uint32_t loadWord(int32_t index)
{
    const auto* bytes =
        reinterpret_cast<const unsigned char*>(&state.input.ring.words[index & (ringWords - 1)]);
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

void refillInputRing()
{
    InputRing& ring = state.input.ring;
    if (readStreamWords(ringWords) == 0) {
        ring.validWords = 0;
        ring.endOfStream.store(1, std::memory_order_relaxed);
    } else {
        // A short read counts as a whole chunk: the words behind the data
        // (zeroed by the read) are read as stream data.
        ring.validWords = ringWords;
    }
}

namespace {

// The ring index after `index` in stream order. Once the ring is dry
// (validWords 0) the reader keeps cycling inside the ring; its bits are
// meaningless then, and the decoders stop at their next end-of-stream test.
int32_t followingIndex(int32_t index, int32_t validWords)
{
    if (validWords <= 0) return index & (ringWords - 1);
    return index >= validWords ? index - validWords : index;
}

}  // namespace

void stepWord()
{
    InputRing& ring = state.input.ring;
    BitReader& reader = state.input.reader;
    const int32_t next = reader.wordIndex + 1;
    if (next < ring.validWords - 1) {
        // Neither the refill nor a wrap: the steps below come to this.
        reader.wordIndex = next;
        reader.currentWord = reader.nextWord;
        reader.nextWord = loadWord(next + 1);
        return;
    }
    reader.wordIndex += 1;
    // The word at wordIndex is already in nextWord, so the ring may be overwritten.
    if (reader.wordIndex == ring.validWords - 1) refillInputRing();
    reader.wordIndex = followingIndex(reader.wordIndex, ring.validWords);
    reader.currentWord = reader.nextWord;
    reader.nextWord = loadWord(followingIndex(reader.wordIndex + 1, ring.validWords));
}

void reloadCache()
{
    BitReader& reader = state.input.reader;
    const int32_t validWords = state.input.ring.validWords;
    reader.currentWord = loadWord(reader.wordIndex);
    reader.nextWord = loadWord(followingIndex(reader.wordIndex + 1, validWords));
}

void resetInput()
{
    InputRing& ring = state.input.ring;
    ring.endOfStream.store(0, std::memory_order_relaxed);
    ring.validWords = ringWords;
    BitReader& reader = state.input.reader;
    reader.wordIndex = 0;
    reader.bitOffset = 0;
    reader.currentWord = 0;
    reader.nextWord = 0;
    reader.primed = 0;
    reader.reloadPending = 1;
}

}  // namespace velophon
