// SPDX-License-Identifier: MIT
// The bit reader's record: the reader's position in the input ring and the
// two words it holds in hand. Its operations are in input/bit_reader.h.
#pragma once

#include <cstdint>

namespace velophon {

struct BitReader {
    int32_t wordIndex = 0;      // ring index of the word held in currentWord
    int32_t bitOffset = 0;      // bits of currentWord already consumed, 0..31 between operations
    uint32_t currentWord = 0;   // loadWord(wordIndex)
    uint32_t nextWord = 0;      // the word after it in stream order
    int32_t primed = 0;         // the ring has been filled since the last resetInput
    int32_t reloadPending = 1;  // the cached words must be loaded before the sync search goes on
};

}  // namespace velophon
