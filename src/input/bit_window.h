// SPDX-License-Identifier: MIT
// The bit reader held in registers for a run of field reads. readBits keeps
// its position in the state, so every field stored between two reads forces
// the reader back to memory; a stage that reads many fields in one go (the
// Layer I and II sample codes) copies the reader into a BitWindow, reads
// through it, and stores it back with release(). The bits read, the word steps
// and the refill at the ring's last word are exactly those of readBits: a step
// that can neither refill the ring nor wrap inside it is taken in the window
// (it is stepWord's arithmetic without those two cases), every other step goes
// through the shared stepWord.
//
// While a window is open nothing else may read the bit reader.
#pragma once

#include <cstdint>
#include <cstring>

#include "input/input_ring.h"
#include "input/input_state.h"

namespace velophon {

class BitWindow {
public:
    explicit BitWindow(InputState& input) : input_(input)
    {
        const BitReader& reader = input.reader;
        bits_ = static_cast<uint64_t>(reader.currentWord) << 32 | reader.nextWord;
        offset_ = reader.bitOffset;
        index_ = reader.wordIndex;
        inlineLimit_ = inlineStepLimit();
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
    void release() const
    {
        BitReader& reader = input_.reader;
        reader.bitOffset = offset_;
        reader.wordIndex = index_;
        reader.currentWord = static_cast<uint32_t>(bits_ >> 32);
        reader.nextWord = static_cast<uint32_t>(bits_);
    }

private:
    struct Position {
        uint64_t bits;
        int32_t offset;
        int32_t index;
    };

    // Word indices below this step without refill or wrap: the word after the
    // step is neither the ring's last valid word (which refills) nor beyond
    // it. A dry ring (validWords 0) gives -1, so every step goes the long way.
    int32_t inlineStepLimit() const { return input_.ring.validWords - 1; }

    // Ring word i big-endian, as loadWord gives it for an index inside the ring.
    uint32_t ringWord(int32_t index) const
    {
        uint32_t word;
        std::memcpy(&word, &input_.ring.words[index & (ringWords - 1)], sizeof word);
        return __builtin_bswap32(word);
    }

    // Out of line, and by value so the window's own fields never leave the
    // registers: the reader takes the window's position, steps through
    // stepWord and hands the new position back.
    [[gnu::noinline]] static Position stepped(InputState& input, uint64_t bits, int32_t offset, int32_t index)
    {
        BitReader& reader = input.reader;
        reader.bitOffset = offset - 32;
        reader.wordIndex = index;
        reader.currentWord = static_cast<uint32_t>(bits >> 32);
        reader.nextWord = static_cast<uint32_t>(bits);
        stepWord(input);
        return {static_cast<uint64_t>(reader.currentWord) << 32 | reader.nextWord, reader.bitOffset,
                reader.wordIndex};
    }

    void step()
    {
        const int32_t next = index_ + 1;
        if (next < inlineLimit_) {
            // stepWord's result when it neither refills nor wraps.
            index_ = next;
            bits_ = bits_ << 32 | ringWord(next + 1);
            offset_ -= 32;
            return;
        }
        const Position position = stepped(input_, bits_, offset_, index_);
        bits_ = position.bits;
        offset_ = position.offset;
        index_ = position.index;
        inlineLimit_ = inlineStepLimit();
    }

    InputState& input_;
    uint64_t bits_;
    int32_t offset_;
    int32_t index_;
    int32_t inlineLimit_;
};

}  // namespace velophon
