// SPDX-License-Identifier: MIT
// Random side information of one granule for the Huffman tests: part length,
// big values, window switching and block type, table selections and region
// counts, drawn in a fixed order so that a seed gives the same granules.
#pragma once

#include <random>

#include "decode/layer3_side_info.h"

namespace velophon::test {

inline GranuleInfo randomHuffmanGranule(std::mt19937& random)
{
    GranuleInfo g;
    g.part23Length = random() % 4096;
    g.bigValues = random() % 512;
    g.windowSwitching = random() % 2;
    g.blockType = g.windowSwitching ? random() % 4 : 0;
    for (uint32_t& table : g.tableSelect) table = random() % 32;
    g.region0Count = random() % 16;
    g.region1Count = random() % 8;
    g.count1TableSelect = random() % 2;
    return g;
}

}  // namespace velophon::test
