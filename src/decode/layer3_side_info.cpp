// SPDX-License-Identifier: MIT
#include "decode/layer3_side_info.h"

#include "boundary/library_state.h"
#include "input/bit_reader.h"

namespace velophon {

namespace {

// lowerRate: the lower-rate layout (9-bit scalefacCompress, no preflag bit).
void readGranuleInfo(GranuleInfo& info, bool lowerRate)
{
    info.part23Length = readBits(state.input, 12);
    info.bigValues = readBits(state.input, 9);
    info.globalGain = readBits(state.input, 8);
    info.scalefacCompress = readBits(state.input, lowerRate ? 9 : 4);
    info.windowSwitching = readBit(state.input);
    if (info.windowSwitching == 1) {
        info.blockType = readBits(state.input, 2);
        info.mixedBlock = readBit(state.input);
        info.tableSelect[0] = readBits(state.input, 5);
        info.tableSelect[1] = readBits(state.input, 5);
        // tableSelect[2] is not sent and keeps its old value.
        for (uint32_t& gain : info.subblockGain) gain = readBits(state.input, 3);
        // Block type 0 with window switching is invalid; region0Count then
        // keeps what the record holds.
        if (info.blockType == 2 && info.mixedBlock == 0) {
            info.region0Count = 8;
        } else if (info.blockType != 0) {
            info.region0Count = 7;
        }
        info.region1Count = 20 - info.region0Count;
    } else {
        for (uint32_t& table : info.tableSelect) table = readBits(state.input, 5);
        info.region0Count = readBits(state.input, 4);
        info.region1Count = readBits(state.input, 3);
        info.blockType = 0;
    }
    if (!lowerRate) info.preflag = readBit(state.input);
    info.scalefacScale = readBit(state.input);
    info.count1TableSelect = readBit(state.input);
}

}  // namespace

void readSideInfo(SideInfo& sideInfo)
{
    const FrameLayout& layout = state.decode.frame.layout;
    const int32_t channels = layout.channels == 1 ? 1 : 2;
    if (layout.granules == 1) {
        sideInfo.mainDataBegin = readBits(state.input, 8);
        sideInfo.privateBits = readBits(state.input, channels);
        for (int32_t channel = 0; channel < channels; ++channel) {
            readGranuleInfo(sideInfo.granules[channel][0], true);
        }
        return;
    }
    sideInfo.mainDataBegin = readBits(state.input, 9);
    sideInfo.privateBits = readBits(state.input, channels == 1 ? 5 : 3);
    for (int32_t channel = 0; channel < channels; ++channel) {
        for (uint32_t& flag : sideInfo.scfsi[channel]) flag = readBit(state.input);
    }
    for (int32_t granule = 0; granule < 2; ++granule) {
        for (int32_t channel = 0; channel < channels; ++channel) {
            readGranuleInfo(sideInfo.granules[channel][granule], false);
        }
    }
}

}  // namespace velophon
