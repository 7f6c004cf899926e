#include "decode/layer3_scale_factors.h"

#include "boundary/library_state.h"

namespace velophon {

const ScaleFactorLength scaleFactorLengths[16] = {
    {0, 0}, {0, 1}, {0, 2}, {0, 3}, {3, 0}, {1, 1}, {1, 2}, {1, 3},
    {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}, {4, 2}, {4, 3},
};

namespace {

// Long bands of the four scfsi groups: group i covers bands [start[i], start[i + 1]).
constexpr int longGroupStart[5] = {0, 6, 11, 16, 21};

int32_t readFactor(uint32_t length)
{
    return static_cast<int32_t>(state.input.reservoir.getBits(length));
}

// Short bands first..last - 1, band by band and windows 0, 1, 2 within a band.
void readShortBands(ScaleFactors& factors, int first, int last, uint32_t length)
{
    for (int band = first; band < last; ++band) {
        for (auto& window : factors.shortFactors) window[band] = readFactor(length);
    }
}

}  // namespace

void readScaleFactors(ScaleFactors (&factors)[2], const SideInfo& sideInfo, int granule, int channel)
{
    const GranuleInfo& info = sideInfo.granules[channel][granule];
    const ScaleFactorLength length = scaleFactorLengths[info.scalefacCompress & 15];
    ScaleFactors& own = factors[channel];

    if (isShortGranule(info)) {
        if (info.mixedBlock == 1) {
            for (int band = 0; band < 8; ++band) own.longFactors[band] = readFactor(length.slen1);
            readShortBands(own, 3, 6, length.slen1);
        } else {
            readShortBands(own, 0, 6, length.slen1);
        }
        readShortBands(own, 6, 12, length.slen2);
        for (auto& window : own.shortFactors) window[12] = 0;
        return;
    }

    // Long, start and stop blocks, and window switching with block type 0.
    for (int group = 0; group < 4; ++group) {
        if (granule != 0 && sideInfo.scfsi[channel][group] != 0) continue;
        const uint32_t bits = group < 2 ? length.slen1 : length.slen2;
        for (int band = longGroupStart[group]; band < longGroupStart[group + 1]; ++band) {
            own.longFactors[band] = readFactor(bits);
        }
    }
    own.longFactors[22] = 0;
}

}  // namespace velophon
