// SPDX-License-Identifier: MIT
#include "decode/layer3_huffman_subtables.h"

namespace velophon {

namespace {

bool isLeaf(const HuffmanTable& table, int32_t at)
{
    return table.tree[at][0] == 0;
}

// Whether the leaf value takes escape extensions, which the tables never
// cover: those bits follow the code.
bool hasEscape(const HuffmanTable& table, int32_t value)
{
    return table.number < quadTableA && table.linbits > 0 &&
           ((value >> 4) == table.xLength - 1 || (value & 15) == table.yLength - 1);
}

// Sign bits that follow the code of the leaf value: one per nonzero value.
uint32_t signBits(const HuffmanTable& table, int32_t value)
{
    const uint32_t y = static_cast<uint32_t>(value & 15);
    if (table.number >= quadTableA) return ((y >> 3) & 1) + ((y >> 2) & 1) + ((y >> 1) & 1) + (y & 1);
    return ((value >> 4) != 0) + (y != 0);
}

// Index bits a table for the node needs, at most limit: enough for the
// deepest code below it with its signs (escape extensions not counted).
uint32_t indexBitsBelow(const HuffmanTable& table, int32_t at, uint32_t limit)
{
    if (isLeaf(table, at)) {
        const int32_t value = table.tree[at][1];
        const uint32_t signs = hasEscape(table, value) ? 0 : signBits(table, value);
        return signs < limit ? signs : limit;
    }
    if (limit == 0) return 0;
    const uint32_t zero = indexBitsBelow(table, huffmanChild(table, at, 0), limit - 1);
    const uint32_t one = indexBitsBelow(table, huffmanChild(table, at, 1), limit - 1);
    return 1 + (zero > one ? zero : one);
}

// The leaf value's values signed as finishCodeword signs them, in its order,
// by the sign bits that follow the code: the low bits of signBitsAfter, most
// significant first.
uint16_t signedValues(const HuffmanTable& table, int32_t value, uint32_t signBitsAfter)
{
    const int32_t x = value >> 4;
    const int32_t y = value & 15;
    uint32_t remaining = signBits(table, value);
    auto sign = [&](int32_t magnitude) {
        if (magnitude == 0) return 0;
        --remaining;
        return (signBitsAfter >> remaining) & 1 ? -magnitude : magnitude;
    };
    if (table.number >= quadTableA) {
        const int32_t v = sign((y >> 3) & 1);
        const int32_t w = sign((y >> 2) & 1);
        const int32_t qx = sign((y >> 1) & 1);
        const int32_t qy = sign(y & 1);
        return static_cast<uint16_t>((v & 15) << 12 | (w & 15) << 8 | (qx & 15) << 4 | (qy & 15));
    }
    const int32_t sx = sign(x);
    const int32_t sy = sign(y);
    return static_cast<uint16_t>((sx & 0xFF) | (sy & 0xFF) << 8);
}

// The code trees are constants, and every code of theirs resolves within the
// tables: none is longer than lookupMaxCodeBits (the longest has 19 bits),
// the pool holds all their tables, and a quadruple's code with its signs fits
// its root table. The tests show each of these; a change of the trees that
// broke one stops the process here rather than decoding wrong values.
[[noreturn]] void treesDoNotFit()
{
    __builtin_trap();
}

// Builds tables for one tree into the pool.
class TableBuilder {
public:
    TableBuilder(HuffmanLookupTables& tables, const HuffmanTable& table) : tables_(tables), table_(table) {}

    // The root table at the pool's next free place; bits is set to its index
    // bits.
    const LookupEntry* buildRoot(uint32_t& bits)
    {
        bits = indexBitsBelow(table_, 0, lookupRootBits);
        if (bits == 0) bits = 1;  // a tree of one leaf without signs: its entries take no bits
        return &tables_.pool[build(0, 0, bits)];
    }

private:
    // Fills a table of width index bits for the codes continuing from node
    // at, reached after depth bits; its pool offset.
    int32_t build(int32_t at, uint32_t depth, uint32_t width)
    {
        const int32_t size = 1 << width;
        if (tables_.used > lookupPoolCapacity - size) treesDoNotFit();
        const int32_t offset = tables_.used;
        tables_.used += size;
        for (int32_t index = 0; index < size; ++index) {
            int32_t node = at;
            uint32_t taken = 0;
            while (taken < width && !isLeaf(table_, node)) {
                node = huffmanChild(table_, node, (static_cast<uint32_t>(index) >> (width - 1 - taken)) & 1);
                ++taken;
            }
            tables_.pool[offset + index] =
                entryFor(node, depth + taken, width - taken,
                         static_cast<uint32_t>(index) & ((1u << (width - taken)) - 1));
        }
        return offset;
    }

    // The entry for the node reached after depth bits, the spare index bits
    // (the next bits of the stream) being the low `spare` bits of after.
    LookupEntry entryFor(int32_t node, uint32_t depth, uint32_t spare, uint32_t after)
    {
        if (isLeaf(table_, node)) {
            const int32_t value = table_.tree[node][1];
            const uint32_t signs = signBits(table_, value);
            if (!hasEscape(table_, value) && signs <= spare) {
                return {signedValues(table_, value, after >> (spare - signs)),
                        static_cast<uint8_t>(depth + signs), lookupComplete};
            }
            // The decoder takes every quadruple entry as complete: the root
            // tables hold their codes with the signs.
            if (table_.number >= quadTableA) treesDoNotFit();
            return {static_cast<uint16_t>(value), static_cast<uint8_t>(depth), lookupLeaf};
        }
        if (depth >= lookupMaxCodeBits) treesDoNotFit();
        uint32_t limit = lookupMaxCodeBits - depth;
        if (limit > lookupSubBits) limit = lookupSubBits;
        const uint32_t width = indexBitsBelow(table_, node, limit);
        const int32_t offset = build(node, depth, width);
        return {static_cast<uint16_t>(offset), static_cast<uint8_t>(depth),
                static_cast<uint8_t>(lookupSubTable + width)};
    }

    HuffmanLookupTables& tables_;
    const HuffmanTable& table_;
};

// Whether two tables decode to the same entries.
bool sameEntries(const HuffmanTable& a, const HuffmanTable& b)
{
    return a.tree == b.tree && a.xLength == b.xLength && a.yLength == b.yLength &&
           (a.linbits > 0) == (b.linbits > 0) && (a.number >= quadTableA) == (b.number >= quadTableA);
}

}  // namespace

namespace {

void buildLookup(HuffmanLookupTables& tables)
{
    CodeLookup* codes = tables.codes;
    for (int32_t number = 0; number < 34; ++number) {
        const HuffmanTable& table = huffmanTables[number];
        if (table.treeLength == 0) continue;  // no look-up: such a table reads no bits
        bool shared = false;
        for (int32_t earlier = 0; earlier < number && !shared; ++earlier) {
            if (codes[earlier].root != nullptr && sameEntries(huffmanTables[earlier], table)) {
                codes[number] = codes[earlier];
                shared = true;
            }
        }
        if (shared) continue;
        uint32_t bits = 0;
        const LookupEntry* root = TableBuilder(tables, table).buildRoot(bits);
        codes[number] = {root, 64 - bits};
    }
}

}  // namespace

constinit HuffmanLookupTables huffmanLookupStore;

const HuffmanLookupTables& huffmanLookup()
{
    // A function-local static: built once, by the first caller, with every
    // other caller waiting for it.
    static const bool built = (buildLookup(huffmanLookupStore), true);
    (void)built;
    return huffmanLookupStore;
}

}  // namespace velophon
