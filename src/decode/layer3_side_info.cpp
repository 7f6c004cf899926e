// SPDX-License-Identifier: MIT
#include "decode/layer3_side_info.h"

#include "decode/decoder_instance.h"
#include "input/bit_reader.h"

namespace velophon {

namespace {

// lowerRate: the lower-rate layout (9-bit scalefacCompress, no preflag bit).
void readGranuleInfo(DecoderInstance& instance, GranuleInfo& info, bool lowerRate)
{
    // The order of the reads is the bitstream's own. A granule takes 59 bits in all, or 63 at the
    // lower rates (five more for scalefacCompress, no preflag), so one skipped or added read
    // shifts every field after it.
    info.part23Length = readBits(instance.input, 12);
    info.bigValues = readBits(instance.input, 9);
    info.globalGain = readBits(instance.input, 8);
    info.scalefacCompress = readBits(instance.input, lowerRate ? 9 : 4);
    info.windowSwitching = readBit(instance.input);
    // Both branches consume 22 bits (2+1+5+5+9 against 15+4+3), which keeps the granule's size
    // independent of the block type.
    if (info.windowSwitching == 1) {
        info.blockType = readBits(instance.input, 2);
        info.mixedBlock = readBit(instance.input);
        info.tableSelect[0] = readBits(instance.input, 5);
        info.tableSelect[1] = readBits(instance.input, 5);
        // tableSelect[2] is not sent and keeps its old value.
        for (uint32_t& gain : info.subblockGain) gain = readBits(instance.input, 3);
        // Block type 0 with window switching is invalid; region0Count then
        // keeps what the record holds.
        if (info.blockType == 2 && info.mixedBlock == 0) {
            info.region0Count = 8;
        } else if (info.blockType != 0) {
            info.region0Count = 7;
        }
        // The two counts plus their implied ones cover all 22 long bands (8 + 12 + 2), so region 2
        // is empty and needs no table.
        info.region1Count = 20 - info.region0Count;
    } else {
        for (uint32_t& table : info.tableSelect) table = readBits(instance.input, 5);
        info.region0Count = readBits(instance.input, 4);
        info.region1Count = readBits(instance.input, 3);
        // Not sent here, so it is reset; mixedBlock and subblockGain stay stale, which is why
        // isShortGranule tests windowSwitching first.
        info.blockType = 0;
    }
    if (!lowerRate) info.preflag = readBit(instance.input);
    info.scalefacScale = readBit(instance.input);
    info.count1TableSelect = readBit(instance.input);
}

}  // namespace

void readSideInfo(DecoderInstance& instance, SideInfo& sideInfo)
{
    const FrameLayout& layout = instance.decode.frame.layout;
    // Any count other than 1 is read as two, which keeps the index within the two-channel arrays.
    const int32_t channels = layout.channels == 1 ? 1 : 2;
    if (layout.granules == 1) {
        sideInfo.mainDataBegin = readBits(instance.input, 8);
        sideInfo.privateBits = readBits(instance.input, channels);
        for (int32_t channel = 0; channel < channels; ++channel) {
            readGranuleInfo(instance, sideInfo.granules[channel][0], true);
        }
        // The lower-rate layout has no scfsi bits, so sideInfo.scfsi is left untouched.
        return;
    }
    sideInfo.mainDataBegin = readBits(instance.input, 9);
    sideInfo.privateBits = readBits(instance.input, channels == 1 ? 5 : 3);
    for (int32_t channel = 0; channel < channels; ++channel) {
        for (uint32_t& flag : sideInfo.scfsi[channel]) flag = readBit(instance.input);
    }
    for (int32_t granule = 0; granule < 2; ++granule) {
        for (int32_t channel = 0; channel < channels; ++channel) {
            readGranuleInfo(instance, sideInfo.granules[channel][granule], false);
        }
    }
}

}  // namespace velophon
