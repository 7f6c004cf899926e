// The bit reader held in registers for a run of field reads. readBits keeps
// its position in the state, so every field stored between two reads forces
// the reader back to memory; a stage that reads many fields in one go (the
// Layer I and II sample codes) copies the reader into a BitWindow, reads
// through it, and stores it back with release(). The bits read, the word steps
// and the refill at the ring's last word are exactly those of readBits: the
// step goes through the shared stepWord.
//
// While a window is open nothing else may read the bit reader.
#pragma once

#include <cstdint>

#include "boundary/library_state.h"
#include "input/input_ring.h"

namespace velophon {

class BitWindow {
public:
    BitWindow()
    {
        const BitReader& reader = state.input.reader;
        bits_ = static_cast<uint64_t>(reader.currentWord) << 32 | reader.nextWord;
        offset_ = reader.bitOffset;
    }

    BitWindow(const BitWindow&) = delete;
    BitWindow& operator=(const BitWindow&) = delete;

    // The next n bits (0..32), right-aligned, consumed: readBits(n).
    uint32_t read(int32_t n)
    {
        // Shifting by 63 - n after 1 keeps every shift below 64, also for n = 0.
        const auto value = static_cast<uint32_t>(((bits_ << offset_) >> 1) >> (63 - n));
        offset_ += n;
        if (offset_ > 31) step();
        return value;
    }

    // Stores the position back into the reader; call it before anything else
    // reads the stream.
    void release() const { state.input.reader.bitOffset = offset_; }

private:
    struct Position {
        uint64_t bits;
        int32_t offset;
    };

    // Out of line, and by value so the window's own fields never leave the
    // registers: one read in eight or more steps a word.
    [[gnu::noinline]] static Position stepped(int32_t offset)
    {
        BitReader& reader = state.input.reader;
        reader.bitOffset = offset - 32;
        stepWord();
        return {static_cast<uint64_t>(reader.currentWord) << 32 | reader.nextWord, reader.bitOffset};
    }

    void step()
    {
        const Position next = stepped(offset_);
        bits_ = next.bits;
        offset_ = next.offset;
    }

    uint64_t bits_;
    int32_t offset_;
};

}  // namespace velophon
