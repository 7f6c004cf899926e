// SPDX-License-Identifier: MIT
// Layer III Huffman decoding: the quantised spectrum of one granule and
// channel, decoded from the main-data reservoir by walking code trees.
#pragma once

#include <cstdint>

#include "decode/layer3_scale_factor_bands.h"
#include "decode/layer3_side_info.h"

namespace velophon {

struct DecoderInstance;

// Quantised values of one granule and channel in frequency order. One buffer
// serves both channels: each is dequantised before the next is decoded.
struct QuantizedSpectrum {
    int32_t values[576] = {};
};

// One code table. A tree is an array of two-byte node records, record 0 the
// root: [0] == 0 is a leaf with the value x * 16 + y in [1]; otherwise byte
// [bit] is the forward distance to the child for that bit, and a distance of
// 250 or more lands on a carrier record whose byte [bit] holds the rest.
struct HuffmanTable {
    int32_t number;
    int32_t treeLength;  // node records in tree; 0 for a table that codes only zeros
    int32_t xLength;     // number of values of x
    int32_t yLength;     // number of values of y
    int32_t linbits;     // width of the escape extension of value 15
    const uint8_t (*tree)[2];
};

// Pair tables 0..31, then quadruple tables A (32) and B (33).
extern const HuffmanTable huffmanTables[34];

// The record the walk steps to from node record at for bit, through the
// carrier records of long distances.
inline int32_t huffmanChild(const HuffmanTable& table, int32_t at, uint32_t bit)
{
    constexpr int32_t carrierDistance = 250;  // distances from here on land on a carrier record
    int32_t step = table.tree[at][bit];
    while (step >= carrierDistance) {
        at += step;
        step = table.tree[at][bit];
    }
    return at + step;
}

constexpr int32_t quadTableA = 32;

struct DecodedValues {
    int32_t x = 0;
    int32_t y = 0;
    int32_t v = 0;  // quadruple tables only
    int32_t w = 0;
};

// Reads one codeword of the table from the reservoir, with its escape
// extensions and sign bits. Pair tables give (x, y); quadruple tables give
// (v, w, x, y). The reference form: the tree is walked one bit at a time.
DecodedValues decodeCodeword(DecoderInstance& instance, const HuffmanTable& table);

// What follows the code itself: the quadruple's bits, or the pair's escape
// extensions, then the signs. found is false when no leaf was reached within
// 32 bits (value is then ignored and the concealment value used).
DecodedValues finishCodeword(DecoderInstance& instance, const HuffmanTable& table, bool found, int32_t value);

// decodeCodeword or a faster form that reads the same bits and gives the same values.
using CodewordDecoder = DecodedValues (*)(DecoderInstance& instance, const HuffmanTable& table);

// Decodes the quantised spectrum of (channel, granule) into
// instance.decode.layer3.quantized, with instance.decode.layer3.codewordDecoder. partStart is the reservoir's
// bitsConsumed() before this granule and channel's scale factors; on return the reservoir stands exactly
// part23Length bits after it.
void decodeSpectrum(DecoderInstance& instance, const SideInfo& sideInfo, int channel, int granule,
                    int32_t partStart);

// The same with the scale-factor bands and the codeword decoder given
// instead of taken from the frame's sampling rate and the state.
void decodeSpectrumWithBands(DecoderInstance& instance, const SideInfo& sideInfo, int channel, int granule,
                             int32_t partStart, const ScaleFactorBands& bands,
                             CodewordDecoder decoder = decodeCodeword);

}  // namespace velophon
