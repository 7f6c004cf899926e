// SPDX-License-Identifier: MIT
// Layer III side information: the block after the header (and CRC word) that
// describes both granules of every channel of a frame.
#pragma once

#include <cstdint>

namespace velophon {

struct DecoderInstance;

// One granule of one channel; the widths in the comments are the bits read.
struct GranuleInfo {
    uint32_t part23Length = 0;       // 12: main-data bits (scale factors and Huffman data)
    uint32_t bigValues = 0;          // 9: value pairs in the big-values region
    uint32_t globalGain = 0;         // 8: quantiser step
    uint32_t scalefacCompress = 0;   // 4: index into scaleFactorLengths; 9 at the lower rates
    uint32_t windowSwitching = 0;    // 1: block type is not plain long
    uint32_t blockType = 0;          // 2: 0 long, 1 start, 2 short, 3 stop
    uint32_t mixedBlock = 0;         // 1: the two lowest subbands use long blocks
    uint32_t tableSelect[3] = {};    // 5 each: Huffman tables of regions 0, 1, 2
    uint32_t subblockGain[3] = {};   // 3 each: extra gain per short window
    uint32_t region0Count = 0;       // 4 or derived: long bands in region 0, minus 1
    uint32_t region1Count = 0;       // 3 or derived: long bands in region 1, minus 1
    uint32_t preflag = 0;            // 1: add the pre-emphasis to long-block factors (lower rates: from
                                     // scalefacCompress, set by the scale-factor read)
    uint32_t scalefacScale = 0;      // 1: scale-factor step sqrt(2) or 2
    uint32_t count1TableSelect = 0;  // 1: quadruple table A or B
};

// Channel is the outer index although the stream is granule-major. Fields a
// frame does not read keep the values of earlier frames.
struct SideInfo {
    uint32_t mainDataBegin = 0;  // 9 (8 at the lower rates): bytes back from this frame's own main data
    uint32_t privateBits = 0;    // 5 with one channel, 3 with two (lower rates: 1 and 2); unused
    uint32_t scfsi[2][4] = {};   // per channel: reuse granule 0's factors for band group i; MPEG-1 only
    GranuleInfo granules[2][2];  // [channel][granule]; granule 0 only at the lower rates
};

// Reads the side information of the current frame from the input bit reader,
// for the frame's number of channels and granules: 136 bits with one
// channel, 256 with two; at the lower rates (one granule) 72 and 136.
void readSideInfo(DecoderInstance& instance, SideInfo& sideInfo);

// Whether the granule uses short blocks (mixed or not).
inline bool isShortGranule(const GranuleInfo& granule)
{
    return granule.windowSwitching == 1 && granule.blockType == 2;
}

}  // namespace velophon
