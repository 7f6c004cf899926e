// SPDX-License-Identifier: MIT
#include "input/bit_reader.h"

namespace velophon {

void rewindToRingStart(BitReader& reader)
{
    reader.reloadPending = 1;
    reader.bitOffset = 0;
    reader.wordIndex = 0;
    // Zeros carry no sync bits, so searchFor's first test fails and reaches the reload.
    reader.currentWord = 0;
    reader.nextWord = 0;
}

}  // namespace velophon
