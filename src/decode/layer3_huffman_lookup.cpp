// SPDX-License-Identifier: MIT
#include "decode/layer3_huffman_lookup.h"

#include <cstring>

#include "decode/decoder_instance.h"
#include "decode/layer3_huffman_subtables.h"

namespace velophon {

namespace {

constexpr int32_t spectrumLength = 576;

// The 56 bits of a peek hold a whole codeword: any code the tables resolve,
// two 13-bit escape extensions and two signs.
static_assert(lookupMaxCodeBits + 2 * (13 + 1) <= 56);

// The reservoir's read position as a count of bits taken since a start,
// kept in registers: the next bits wait left-aligned in a 64-bit buffer,
// topped up from the store at every peek. The top-up takes no branch on how
// full the buffer is (that branch would go either way every few codewords).
class LocalReader {
public:
    explicit LocalReader(MainDataReservoir& reservoir) : reservoir_(reservoir) { start(); }

    // The next 64 bits, at least the first 56 of them valid; nothing consumed.
    uint64_t peek()
    {
        refill();
        return bits_;
    }
    // Consumes n bits (at most 56) of those just peeked.
    void skip(uint32_t n)
    {
        bits_ <<= n;
        buffered_ -= static_cast<int32_t>(n);
        taken_ += n;
    }
    uint32_t bitsConsumed() const { return startBitsRead_ + taken_; }

    // Moves the reservoir to where the reads stand, as getBits(taken) would:
    // the byte of the last bit taken and its unread bits.
    void commit()
    {
        if (taken_ == 0) return;
        const uint32_t last = startOffset_ + taken_ - 1;
        reservoir_.readPos = static_cast<int32_t>(startByte_ + (last >> 3));
        reservoir_.bitsLeft = static_cast<int32_t>(7 - (last & 7));
        reservoir_.bitsRead = static_cast<int32_t>(startBitsRead_ + taken_);
    }

private:
    // Starts from the reservoir's own position.
    void start()
    {
        uint32_t position = static_cast<uint32_t>(reservoir_.readPos);
        int32_t left = reservoir_.bitsLeft;
        if (left == 0) {
            position += 1;
            left = 8;
        }
        startByte_ = position;
        startOffset_ = static_cast<uint32_t>(8 - left);
        startBitsRead_ = static_cast<uint32_t>(reservoir_.bitsRead);
        taken_ = 0;
        nextByte_ = position;
        bits_ = 0;
        buffered_ = 0;
        refill();
        bits_ <<= startOffset_;
        buffered_ -= static_cast<int32_t>(startOffset_);
    }

    // Appends whole store bytes below the buffered bits until 56 or more are
    // buffered (at most 63; none when 56 are). The bits of a further, partly
    // fitting byte land below them too: they are that byte's own bits, so
    // the next refill, which appends from that byte on, sets the same bits.
    void refill()
    {
        const uint32_t at = nextByte_ & (reservoirSize - 1);
        uint64_t word = 0;
        if (at <= reservoirSize - 8) {
            std::memcpy(&word, reservoir_.store + at, 8);
            word = __builtin_bswap64(word);  // the store's bytes are in reading order
        } else {
            for (uint32_t k = 0; k < 8; ++k)
                word = word << 8 | reservoir_.store[(at + k) & (reservoirSize - 1)];
        }
        bits_ |= word >> buffered_;
        const int32_t bytes = (63 - buffered_) >> 3;
        buffered_ += 8 * bytes;
        nextByte_ += static_cast<uint32_t>(bytes);
    }

    MainDataReservoir& reservoir_;
    uint32_t startByte_ = 0;      // byte holding the first bit not taken at the start
    uint32_t startOffset_ = 0;    // bits of that byte already taken then, 0..7
    uint32_t startBitsRead_ = 0;  // the reservoir's bitsRead then
    uint32_t taken_ = 0;          // bits taken since
    uint64_t bits_ = 0;           // the next buffered_ bits, most significant first
    int32_t buffered_ = 0;        // 0..63
    uint32_t nextByte_ = 0;       // store position of the next byte to buffer
};

// The fields of the table a run of codewords uses, copied once: stores into
// the spectrum could otherwise alias them and force reloads every codeword.
struct CodeTable {
    CodeLookup lookup;
    uint32_t linbits;
    int32_t escapedX;  // the x value followed by an escape extension, or -1 for none
    int32_t escapedY;

    explicit CodeTable(const HuffmanTable& t)
        : lookup(huffmanLookup().codes[t.number]),
          linbits(static_cast<uint32_t>(t.linbits)),
          escapedX(t.linbits > 0 ? t.xLength - 1 : -1),
          escapedY(t.linbits > 0 ? t.yLength - 1 : -1)
    {
    }
};

// One codeword through the local reader, all its bits from one peek.
template <bool Quad>
__attribute__((always_inline)) inline DecodedValues decodeWithReader(LocalReader& reader,
                                                                     const CodeTable& code)
{
    const uint64_t window = reader.peek();
    const LookupEntry entry = lookUpCode(code.lookup, window);
    DecodedValues out;
    if (Quad) {
        // Every quadruple entry is complete: its signed values.
        reader.skip(entry.bits);
        out.v = quadValue(entry.data, 0);
        out.w = quadValue(entry.data, 1);
        out.x = quadValue(entry.data, 2);
        out.y = quadValue(entry.data, 3);
        return out;
    }
    if (entry.kind == lookupComplete) {
        // Nearly every codeword: the entry gives the signed values.
        reader.skip(entry.bits);
        out.x = static_cast<int8_t>(entry.data & 0xFF);
        out.y = static_cast<int8_t>(entry.data >> 8);
        return out;
    }
    // A leaf whose signs, and escape extensions, follow the code in the window.
    uint32_t at = entry.bits;
    // A nonzero magnitude takes the next bit as its sign.
    auto sign = [&](int32_t magnitude) {
        const uint32_t present = magnitude != 0;
        const uint32_t negative = static_cast<uint32_t>(window >> (63 - at)) & present;
        at += present;
        return negative ? -magnitude : magnitude;
    };
    int32_t x = entry.data >> 4;
    int32_t y = entry.data & 15;
    // The escape extensions without a branch: a value that takes none takes
    // a zero-bit field.
    auto extension = [&](int32_t magnitude, int32_t escaped) {
        const uint32_t n = code.linbits & (0u - static_cast<uint32_t>(magnitude == escaped));
        const uint64_t field = (window << at) >> 1 >> (63 - n);
        at += n;
        return magnitude + static_cast<int32_t>(field);
    };
    x = extension(x, code.escapedX);
    out.x = sign(x);
    y = extension(y, code.escapedY);
    out.y = sign(y);
    reader.skip(at);
    return out;
}

}  // namespace

void decodePairsByLookup(DecoderInstance& instance, const HuffmanTable& table, int32_t* values, int32_t begin,
                         int32_t end)
{
    if (table.treeLength == 0) {
        // A table that codes only zeros reads no bits.
        for (int32_t i = begin; i < end && i < spectrumLength; i += 2) values[i] = values[i + 1] = 0;
        return;
    }
    const CodeTable code(table);
    LocalReader reader(instance.input.reservoir);
    // Pairs that are stored, then those beyond the spectrum, only read.
    const int32_t storedEnd = end < spectrumLength ? end : spectrumLength;
    int32_t i = begin;
    for (; i < storedEnd; i += 2) {
        const DecodedValues pair = decodeWithReader<false>(reader, code);
        values[i] = pair.x;
        values[i + 1] = pair.y;
    }
    for (; i < end; i += 2) decodeWithReader<false>(reader, code);
    reader.commit();
}

int32_t decodeQuadsByLookup(DecoderInstance& instance, const HuffmanTable& table, int32_t* values, int32_t i,
                            uint32_t partEnd)
{
    // Both quadruple tables code every value; none is empty.
    const CodeTable code(table);
    LocalReader reader(instance.input.reservoir);
    // Whole quadruples stored while they fit, then the last one clipped.
    while (i <= spectrumLength - 4 && reader.bitsConsumed() < partEnd) {
        const DecodedValues quad = decodeWithReader<true>(reader, code);
        values[i] = quad.v;
        values[i + 1] = quad.w;
        values[i + 2] = quad.x;
        values[i + 3] = quad.y;
        i += 4;
    }
    while (i < spectrumLength && reader.bitsConsumed() < partEnd) {
        const DecodedValues quad = decodeWithReader<true>(reader, code);
        const int32_t decoded[4] = {quad.v, quad.w, quad.x, quad.y};
        for (int32_t k = 0; k < 4; ++k) {
            if (i + k < spectrumLength) values[i + k] = decoded[k];
        }
        i += 4;
    }
    reader.commit();
    return i;
}

DecodedValues decodeCodewordByLookup(DecoderInstance& instance, const HuffmanTable& table)
{
    if (table.treeLength == 0) return DecodedValues{};
    const CodeTable code(table);
    LocalReader reader(instance.input.reservoir);
    const DecodedValues out = table.number >= quadTableA ? decodeWithReader<true>(reader, code)
                                                         : decodeWithReader<false>(reader, code);
    reader.commit();
    return out;
}

}  // namespace velophon
