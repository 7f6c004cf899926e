// Layer III Huffman decoding by table look-up: the first bits of a codeword
// are resolved in one step from a table built from the code tree, the rest
// (rare long codes) by walking the tree from where the table left off. Reads
// exactly the bits of the tree walk and gives the same values.
#pragma once

#include "decode/layer3_huffman.h"

namespace velophon {

// Bits resolved by one look-up.
constexpr int32_t lookupBits = 8;

// The drop-in form of decodeCodeword.
DecodedValues decodeCodewordByLookup(const HuffmanTable& table);

}  // namespace velophon
