// SPDX-License-Identifier: MIT
// Multi-level look-up tables for the Layer III code trees, built once from
// the trees themselves. The first bits of a codeword index a root table; a
// code longer than that leads to a sub-table indexed by the bits after the
// node reached, and so on until a leaf. Where a short code's sign bits fall
// inside the same index, the entry holds the signed values themselves. Every
// entry gives the values and the bit counts exactly as the tree walk reads
// them.
#pragma once

#include <cstdint>

#include "decode/layer3_huffman.h"

namespace velophon {

// Widest root table; smaller trees get a root table just as wide as their
// longest code with its signs.
constexpr uint32_t lookupRootBits = 10;
// Widest sub-table.
constexpr uint32_t lookupSubBits = 6;
// Codes resolved by the tables reach at most this many bits (the trees'
// longest code has 19): every code of every tree is resolved by the tables.
constexpr uint32_t lookupMaxCodeBits = 24;

// What an entry holds.
enum LookupKind : uint8_t {
    // The whole codeword: data holds the signed values (pairs: x in the low
    // byte and y in the high byte; quadruples: v, w, x, y in four-bit fields
    // from the top), bits counts the code and its sign bits.
    lookupComplete = 0,
    // A leaf of a pair table whose signs (and escape extensions) follow:
    // data = x * 16 + y as the tree holds it, bits counts the code.
    lookupLeaf = 1,
    // From here on: a sub-table of (kind - lookupSubTable) index bits at pool
    // offset data, its index the bits that follow the first bits of the code.
    lookupSubTable = 16,
};

struct LookupEntry {
    uint16_t data;
    uint8_t bits;
    uint8_t kind;
};

// The signed value of a quadruple's four-bit field, k = 0 for v .. 3 for y.
inline int32_t quadValue(uint16_t data, uint32_t k)
{
    return static_cast<int32_t>(static_cast<int16_t>(data << (4 * k))) >> 12;
}

// The look-up of one table number: its root table, in the pool (none for a
// table that codes only zeros).
struct CodeLookup {
    const LookupEntry* root;
    uint32_t rootShift;  // 64 - the root table's index bits: a 64-bit window's top bits index it
};

constexpr int32_t lookupPoolCapacity = 32768;

// Tables with the same tree and the same kinds of leaves share their entries.
struct HuffmanLookupTables {
    LookupEntry pool[lookupPoolCapacity] = {};
    CodeLookup codes[34] = {};
    int32_t used = 0;  // pool entries filled
};

// The tables, built on first use from the code tables (constants): a process
// that decodes no Layer III never spends the time or touches the memory.
// Safe to call from any thread.
const HuffmanLookupTables& huffmanLookup();

// Where huffmanLookup() builds them; read directly only through a CodeLookup
// that huffmanLookup() gave, which the build has filled.
extern HuffmanLookupTables huffmanLookupStore;

// The entry that resolves the codeword starting at the top of window: the
// root table's, then the sub-tables' down to a leaf.
inline LookupEntry lookUpCode(const CodeLookup& code, uint64_t window)
{
    LookupEntry entry = code.root[window >> code.rootShift];
    while (entry.kind >= lookupSubTable) {
        const uint32_t width = entry.kind - lookupSubTable;
        entry = huffmanLookupStore.pool[entry.data + ((window << entry.bits) >> (64 - width))];
    }
    return entry;
}

}  // namespace velophon
