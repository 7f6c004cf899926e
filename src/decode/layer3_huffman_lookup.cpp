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
            for (int32_t prefix = 0; prefix < lookupSize; ++prefix)
                entries[number][prefix] = resolve(table, prefix);
        }
    }

    // Walks the tree along the bits of prefix, most significant first.
    static LookupEntry resolve(const HuffmanTable& table, int32_t prefix)
    {
        int32_t at = 0;
        for (int32_t taken = 0; taken < lookupBits; ++taken) {
            if (table.tree[at][0] == 0) {
                return {table.tree[at][1], static_cast<uint8_t>(taken), 1};
            }
            at = follow(table, at, (prefix >> (lookupBits - 1 - taken)) & 1);
        }
        if (table.tree[at][0] == 0) return {table.tree[at][1], static_cast<uint8_t>(lookupBits), 1};
        return {static_cast<uint16_t>(at), static_cast<uint8_t>(lookupBits), 0};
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

}  // namespace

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
