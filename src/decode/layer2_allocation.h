// SPDX-License-Identifier: MIT
// The five Layer II allocation tables: per coded subband, the width of its
// allocation field and, for each allocation value, the quantisation used.
#pragma once

#include <cstdint>

namespace velophon {

struct AllocEntry {
    uint32_t steps = 0;      // quantisation steps N: 3, 5, 7, 9 or 2^b - 1
    uint8_t codeBits = 0;    // bits of one code word
    uint8_t grouping = 0;    // 1: one code word carries three samples; 3: one word per sample
    uint8_t quantClass = 0;  // row of ClassConstants
};

struct AllocRow {
    uint8_t fieldBits = 0;   // width of the subband's allocation field
    AllocEntry entries[16];  // by allocation value; entry 0 (not coded) is unused
};

constexpr int32_t maxAllocSubbands = 30;

struct AllocTable {
    int32_t subbandLimit = 0;  // subbands that carry an allocation field
    AllocRow rows[maxAllocSubbands];
};

// Tables 0..3 of MPEG-1 (chosen by sampling rate and bit rate) and table 4
// of the lower sampling rates, generated from the standards' allocation tables.
extern const AllocTable layer2AllocTables[5];

}  // namespace velophon
