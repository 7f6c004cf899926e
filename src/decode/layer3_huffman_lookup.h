// SPDX-License-Identifier: MIT
// Layer III Huffman decoding by table look-up: a codeword is resolved from
// one window of bits through the tables built from its code tree (a root
// table, then sub-tables for the longer codes); short codes come with their
// signs, the other signs and the escape extensions are taken from the same
// window. Reads exactly the bits of the tree walk and gives the same values.
#pragma once

#include "decode/layer3_huffman.h"

namespace velophon {

struct DecoderInstance;

// The drop-in form of decodeCodeword.
DecodedValues decodeCodewordByLookup(DecoderInstance& instance, const HuffmanTable& table);

// Whole runs of codewords with the reservoir's position held in registers
// and written back once: the same bits, values and final reservoir state as
// decodeCodewordByLookup called codeword by codeword.
//
// Pairs of one table for the value indices i = begin, begin + 2, ... below
// end; values[i] and values[i + 1] are stored only below 576.
void decodePairsByLookup(DecoderInstance& instance, const HuffmanTable& table, int32_t* values, int32_t begin,
                         int32_t end);
// Quadruples of one table from value index i while the reservoir has
// consumed fewer than partEnd bits and i is below 576; values beyond 576 are
// not stored. Returns the index after the last quadruple.
int32_t decodeQuadsByLookup(DecoderInstance& instance, const HuffmanTable& table, int32_t* values, int32_t i,
                            uint32_t partEnd);

}  // namespace velophon
