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

const LookupTables& lookupTables()
{
    static const LookupTables tables;
    return tables;
}

}  // namespace

DecodedValues decodeCodewordByLookup(const HuffmanTable& table)
{
    if (table.treeLength == 0) return DecodedValues{};
    MainDataReservoir& reservoir = state.input.reservoir;
    const LookupEntry& entry = lookupTables().entries[table.number][reservoir.peekBits(lookupBits)];
    reservoir.getBits(entry.length);
    if (entry.isLeaf) return finishCodeword(table, true, entry.target);

    // A long code: on bit by bit from the node the look-up reached.
    int32_t at = entry.target;
    for (int32_t taken = lookupBits;; ++taken) {
        if (table.tree[at][0] == 0) return finishCodeword(table, true, table.tree[at][1]);
        if (taken == maxCodewordBits) return finishCodeword(table, false, 0);
        at = LookupTables::follow(table, at, static_cast<int32_t>(reservoir.getBit()));
    }
}

}  // namespace velophon
