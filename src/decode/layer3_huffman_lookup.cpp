#include "decode/layer3_huffman_lookup.h"

#include "boundary/library_state.h"

namespace velophon {

namespace {

constexpr int32_t chainedJump = 250;
constexpr int32_t maxCodewordBits = 32;
constexpr int32_t lookupSize = 1 << lookupBits;

// What the first lookupBits bits lead to: a leaf reached after `length`
// bits, or the tree node reached after all lookupBits bits.
struct LookupEntry {
    uint16_t target;  // leaf value x * 16 + y, or the record index to walk on from
    uint8_t length;   // bits the entry consumes
    uint8_t isLeaf;
    // For a leaf whose values take no escape bits: the codeword's bits with
    // the signs that follow it (one per nonzero value), so the reader can
    // move on before the signs are looked at. 0 for every other entry.
    uint8_t total;
};

// One table of entries per table number (tables sharing a tree get the same
// entries); built once, before the first decode.
struct LookupTables {
    LookupEntry entries[34][lookupSize];

    LookupTables()
    {
        for (int32_t number = 0; number < 34; ++number) {
            const HuffmanTable& table = huffmanTables[number];
            if (table.treeLength == 0) continue;
            for (int32_t prefix = 0; prefix < lookupSize; ++prefix) {
                LookupEntry& entry = entries[number][prefix];
                entry = resolve(table, prefix);
                if (entry.isLeaf) entry.total = totalWithSigns(table, entry);
            }
        }
    }

    // Walks the tree along the bits of prefix, most significant first.
    static LookupEntry resolve(const HuffmanTable& table, int32_t prefix)
    {
        int32_t at = 0;
        for (int32_t taken = 0; taken < lookupBits; ++taken) {
            if (table.tree[at][0] == 0) {
                return {table.tree[at][1], static_cast<uint8_t>(taken), 1, 0};
            }
            at = follow(table, at, (prefix >> (lookupBits - 1 - taken)) & 1);
        }
        if (table.tree[at][0] == 0) return {table.tree[at][1], static_cast<uint8_t>(lookupBits), 1, 0};
        return {static_cast<uint16_t>(at), static_cast<uint8_t>(lookupBits), 0, 0};
    }

    static uint8_t totalWithSigns(const HuffmanTable& table, const LookupEntry& leaf)
    {
        const int32_t x = leaf.target >> 4;
        const int32_t y = leaf.target & 15;
        if (table.number >= quadTableA) {
            return static_cast<uint8_t>(leaf.length + ((y >> 3) & 1) + ((y >> 2) & 1) + ((y >> 1) & 1) +
                                        (y & 1));
        }
        if (table.linbits > 0 && (x == table.xLength - 1 || y == table.yLength - 1)) return 0;
        return static_cast<uint8_t>(leaf.length + (x != 0) + (y != 0));
    }

    static int32_t follow(const HuffmanTable& table, int32_t at, int32_t bit)
    {
        int32_t step = table.tree[at][bit];
        while (step >= chainedJump) {
            at += step;
            step = table.tree[at][bit];
        }
        return at + step;
    }
};

// Built during static initialisation: the code tables it reads are constants.
const LookupTables lookupTables;

// A nonzero magnitude takes the next bit as its sign, as finishCodeword does.
inline int32_t withSign(MainDataReservoir& reservoir, int32_t magnitude)
{
    if (magnitude != 0 && reservoir.getBit() == 1) return -magnitude;
    return magnitude;
}

// finishCodeword for a leaf reached, inline: the same bits in the same order
// (the quadruple's four signs; or x's escape bits and sign, then y's).
inline DecodedValues finishLeaf(MainDataReservoir& reservoir, const HuffmanTable& table, int32_t value)
{
    DecodedValues out;
    const int32_t x = value >> 4;
    const int32_t y = value & 15;
    if (table.number >= quadTableA) {
        out.v = withSign(reservoir, (y >> 3) & 1);
        out.w = withSign(reservoir, (y >> 2) & 1);
        out.x = withSign(reservoir, (y >> 1) & 1);
        out.y = withSign(reservoir, y & 1);
        return out;
    }
    const uint32_t linbits = static_cast<uint32_t>(table.linbits);
    out.x = x;
    if (linbits > 0 && x == table.xLength - 1) out.x += static_cast<int32_t>(reservoir.getBits(linbits));
    out.x = withSign(reservoir, out.x);
    out.y = y;
    if (linbits > 0 && y == table.yLength - 1) out.y += static_cast<int32_t>(reservoir.getBits(linbits));
    out.y = withSign(reservoir, out.y);
    return out;
}

// The reservoir's read position as a count of bits taken since a start,
// kept in registers: the next bits wait left-aligned in a 64-bit buffer,
// refilled four bytes at a time, so a peek is a shift and only the refills
// load from the store.
class LocalReader {
public:
    explicit LocalReader(MainDataReservoir& reservoir) : reservoir_(reservoir) { restart(); }

    // The next 24 bits, nothing consumed.
    uint32_t peek24()
    {
        if (buffered_ < 24) refill();
        return static_cast<uint32_t>(bits_ >> 40);
    }
    // Consumes n bits (at most 24) of those just peeked.
    void skip(uint32_t n)
    {
        bits_ <<= n;
        buffered_ -= static_cast<int32_t>(n);
        taken_ += n;
    }
    // The next n bits (1..24), consumed.
    uint32_t read(uint32_t n)
    {
        const uint32_t value = peek24() >> (24 - n);
        skip(n);
        return value;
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
        restart();
    }
    // Starts over from the reservoir's own position (after it was read directly).
    void restart()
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

private:
    // Appends the next four store bytes below the buffered bits (at most 32).
    void refill()
    {
        const uint32_t at = nextByte_ & (reservoirSize - 1);
        uint32_t word;
        if (at <= reservoirSize - 4) {
            const uint8_t* bytes = reservoir_.store + at;
            word = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                   static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
        } else {
            word = 0;
            for (uint32_t k = 0; k < 4; ++k)
                word = word << 8 | reservoir_.store[(at + k) & (reservoirSize - 1)];
        }
        bits_ |= static_cast<uint64_t>(word) << (32 - buffered_);
        buffered_ += 32;
        nextByte_ += 4;
    }

    MainDataReservoir& reservoir_;
    uint32_t startByte_ = 0;      // byte holding the first bit not taken at the start
    uint32_t startOffset_ = 0;    // bits of that byte already taken then, 0..7
    uint32_t startBitsRead_ = 0;  // the reservoir's bitsRead then
    uint32_t taken_ = 0;          // bits taken since
    uint64_t bits_ = 0;           // the next buffered_ bits, most significant first
    int32_t buffered_ = 0;        // 0..64
    uint32_t nextByte_ = 0;       // store position of the next byte to buffer
};

// The fields of the table a run of codewords uses, copied once: stores into
// the spectrum could otherwise alias them and force reloads every codeword.
struct CodeTable {
    const HuffmanTable& table;
    const LookupEntry* entries;
    uint32_t linbits;
    int32_t largestX;
    int32_t largestY;

    explicit CodeTable(const HuffmanTable& t)
        : table(t),
          entries(lookupTables.entries[t.number]),
          linbits(static_cast<uint32_t>(t.linbits)),
          largestX(t.xLength - 1),
          largestY(t.yLength - 1)
    {
    }
};

// One codeword whose code the look-up resolves, through the local reader;
// false for a long code, which is left unread.
template <bool Quad>
__attribute__((always_inline)) inline bool decodeShortCodeword(LocalReader& reader, const CodeTable& code,
                                                               DecodedValues& out)
{
    const uint32_t window = reader.peek24();
    const LookupEntry entry = code.entries[window >> (24 - lookupBits)];
    if (!entry.isLeaf) return false;
    const int32_t x = entry.target >> 4;
    const int32_t y = entry.target & 15;
    uint32_t at = entry.length;
    auto sign = [&](int32_t magnitude) {
        const uint32_t present = magnitude != 0;
        const uint32_t negative = (window >> (23 - at)) & present;
        at += present;
        return negative ? -magnitude : magnitude;
    };
    if (entry.total != 0) {
        // The skip depends only on the entry; the signs are taken from the
        // window beside it.
        reader.skip(entry.total);
        if (Quad) {
            out.v = sign((y >> 3) & 1);
            out.w = sign((y >> 2) & 1);
            out.x = sign((y >> 1) & 1);
            out.y = sign(y & 1);
        } else {
            out.x = sign(x);
            out.y = sign(y);
        }
        return true;
    }
    // Escapes: x's extension and sign, then y's, each read where it lies.
    // The code (at most lookupBits), x's extension (at most 13 bits) and its
    // sign are all in the window already; y's extension and sign in the next.
    const uint32_t n = code.linbits;
    int32_t value = x;
    if (x == code.largestX) {
        value += static_cast<int32_t>((window >> (24 - at - n)) & ((1u << n) - 1));
        at += n;
    }
    out.x = sign(value);
    reader.skip(at);
    const uint32_t next = reader.peek24();
    value = y;
    at = 0;
    if (y == code.largestY) {
        value += static_cast<int32_t>(next >> (24 - n));
        at = n;
    }
    const uint32_t present = value != 0;
    out.y = (next >> (23 - at)) & present ? -value : value;
    reader.skip(at + present);
    return true;
}

// What follows a leaf reached by a long code, bit by bit through the local
// reader: the same order of reads as finishCodeword.
template <bool Quad>
DecodedValues finishWithReader(LocalReader& reader, const CodeTable& code, int32_t value)
{
    auto sign = [&](int32_t magnitude) { return magnitude != 0 && reader.read(1) ? -magnitude : magnitude; };
    DecodedValues out;
    const int32_t x = value >> 4;
    const int32_t y = value & 15;
    if (Quad) {
        out.v = sign((y >> 3) & 1);
        out.w = sign((y >> 2) & 1);
        out.x = sign((y >> 1) & 1);
        out.y = sign(y & 1);
        return out;
    }
    out.x = x;
    if (code.linbits > 0 && x == code.largestX) out.x += static_cast<int32_t>(reader.read(code.linbits));
    out.x = sign(out.x);
    out.y = y;
    if (code.linbits > 0 && y == code.largestY) out.y += static_cast<int32_t>(reader.read(code.linbits));
    out.y = sign(out.y);
    return out;
}

// A long code: the look-up's bits, then on bit by bit from its node.
template <bool Quad>
DecodedValues decodeLongCodeword(LocalReader& reader, const CodeTable& code)
{
    const HuffmanTable& table = code.table;
    const uint32_t window = reader.peek24();
    const LookupEntry& entry = code.entries[window >> (24 - lookupBits)];
    reader.skip(entry.length);
    int32_t at = entry.target;
    for (int32_t taken = lookupBits; taken < maxCodewordBits; ++taken) {
        at = LookupTables::follow(table, at, static_cast<int32_t>(reader.read(1)));
        if (table.tree[at][0] == 0) return finishWithReader<Quad>(reader, code, table.tree[at][1]);
    }
    // No leaf within 32 bits: the concealment value, read through the reservoir.
    reader.commit();
    const DecodedValues out = finishCodeword(table, false, 0);
    reader.restart();
    return out;
}

template <bool Quad>
__attribute__((always_inline)) inline DecodedValues decodeWithReader(LocalReader& reader,
                                                                     const CodeTable& code)
{
    DecodedValues out;
    if (decodeShortCodeword<Quad>(reader, code, out)) return out;
    return decodeLongCodeword<Quad>(reader, code);
}

}  // namespace

void decodePairsByLookup(const HuffmanTable& table, int32_t* values, int32_t begin, int32_t end)
{
    if (table.treeLength == 0) {
        // A table that codes only zeros reads no bits.
        for (int32_t i = begin; i < end && i < 576; i += 2) values[i] = values[i + 1] = 0;
        return;
    }
    const CodeTable code(table);
    LocalReader reader(state.input.reservoir);
    for (int32_t i = begin; i < end; i += 2) {
        const DecodedValues pair = decodeWithReader<false>(reader, code);
        if (i < 576) {
            values[i] = pair.x;
            values[i + 1] = pair.y;
        }
    }
    reader.commit();
}

int32_t decodeQuadsByLookup(const HuffmanTable& table, int32_t* values, int32_t i, uint32_t partEnd)
{
    // Both quadruple tables code every value; none is empty.
    const CodeTable code(table);
    LocalReader reader(state.input.reservoir);
    while (reader.bitsConsumed() < partEnd && i < 576) {
        const DecodedValues quad = decodeWithReader<true>(reader, code);
        const int32_t decoded[4] = {quad.v, quad.w, quad.x, quad.y};
        for (int32_t k = 0; k < 4; ++k) {
            if (i + k < 576) values[i + k] = decoded[k];
        }
        i += 4;
    }
    reader.commit();
    return i;
}

DecodedValues decodeCodewordByLookup(const HuffmanTable& table)
{
    if (table.treeLength == 0) return DecodedValues{};
    MainDataReservoir& reservoir = state.input.reservoir;
    // The code and, after a short one, its sign bits lie in the next 24 bits.
    const uint32_t window = reservoir.peekBits(24);
    const LookupEntry& entry = lookupTables.entries[table.number][window >> (24 - lookupBits)];
    if (entry.isLeaf) {
        const int32_t x = entry.target >> 4;
        const int32_t y = entry.target & 15;
        const bool escape = table.linbits > 0 && (x == table.xLength - 1 || y == table.yLength - 1);
        if (!escape) {
            // Every sign from the window: a nonzero magnitude takes the next
            // bit, without a branch on the bit or on the magnitude. At most
            // 8 code bits and 4 signs, well inside the window.
            uint32_t at = entry.length;
            auto sign = [&](int32_t magnitude) {
                const uint32_t present = magnitude != 0;
                const uint32_t negative = (window >> (23 - at)) & present;
                at += present;
                return negative ? -magnitude : magnitude;
            };
            DecodedValues out;
            if (table.number >= quadTableA) {
                out.v = sign((y >> 3) & 1);
                out.w = sign((y >> 2) & 1);
                out.x = sign((y >> 1) & 1);
                out.y = sign(y & 1);
            } else {
                out.x = sign(x);
                out.y = sign(y);
            }
            reservoir.getBits(at);
            return out;
        }
        reservoir.getBits(entry.length);
        return finishLeaf(reservoir, table, entry.target);
    }
    reservoir.getBits(entry.length);

    // A long code: on bit by bit from the node the look-up reached.
    int32_t at = entry.target;
    for (int32_t taken = lookupBits;; ++taken) {
        if (table.tree[at][0] == 0) return finishCodeword(table, true, table.tree[at][1]);
        if (taken == maxCodewordBits) return finishCodeword(table, false, 0);
        at = LookupTables::follow(table, at, static_cast<int32_t>(reservoir.getBit()));
    }
}

}  // namespace velophon
