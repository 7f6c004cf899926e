#include "decode/layer3_hybrid.h"

#include "boundary/library_state.h"
#include "decode/layer3_imdct.h"

namespace velophon {

void hybridSubband(const float in[18], float out[18], int32_t subband, int32_t channel,
                   const GranuleInfo& granule, OverlapStore& overlap, ImdctForm transform)
{
    takeOverlapReset(overlap);

    const bool longLowSubband = granule.windowSwitching == 1 && granule.mixedBlock == 1 && subband < 2;
    const uint32_t blockType = longLowSubband ? 0 : granule.blockType;

    float transformed[36];
    transform(in, transformed, blockType);

    float* kept = overlap.values[channel][subband];
    for (int t = 0; t < 18; ++t) {
        out[t] = transformed[t] + kept[t];
        kept[t] = transformed[18 + t];
    }
}

void hybridChannel(int granule, int channel)
{
    Layer3State& layer3 = state.decode.layer3;
    const GranuleInfo& info = layer3.sideInfo.granules[channel][granule];
    // The vector form is chosen once, by what the processor runs.
    static const ImdctForm fastest = fastestImdctVector();
    const ImdctForm transform = layer3.hybrid.plainTransform ? imdct : fastest;
    for (int32_t s = 0; s < 32; ++s) {
        hybridSubband(layer3.antialias.spectrum + 18 * s, layer3.hybrid.output + 18 * s, s, channel, info,
                      layer3.overlap, transform);
    }
}

}  // namespace velophon
