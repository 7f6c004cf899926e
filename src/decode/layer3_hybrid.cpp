#include "decode/layer3_hybrid.h"

#include "boundary/library_state.h"
#include "decode/layer3_imdct.h"

namespace velophon {

namespace {

// The first half plus the kept second half of the previous granule; the
// second half is kept for the next.
void addOverlap(const float transformed[36], float out[18], float kept[18])
{
    for (int t = 0; t < 18; ++t) {
        out[t] = transformed[t] + kept[t];
        kept[t] = transformed[18 + t];
    }
}

// The two lowest subbands of a mixed short granule use the long window.
uint32_t subbandBlockType(const GranuleInfo& granule, int32_t subband)
{
    const bool longLowSubband = granule.windowSwitching == 1 && granule.mixedBlock == 1 && subband < 2;
    return longLowSubband ? 0 : granule.blockType;
}

}  // namespace

void hybridSubband(const float in[18], float out[18], int32_t subband, int32_t channel,
                   const GranuleInfo& granule, OverlapStore& overlap, ImdctForm transform)
{
    takeOverlapReset(overlap);
    const uint32_t blockType = subbandBlockType(granule, subband);

    float transformed[36];
    transform(in, transformed, blockType);
    addOverlap(transformed, out, overlap.values[channel][subband]);
}

void hybridChannel(int granule, int channel)
{
    Layer3State& layer3 = state.decode.layer3;
    const GranuleInfo& info = layer3.sideInfo.granules[channel][granule];
    // The vector forms are chosen once, by what the processor runs.
    static const ImdctForm fastest = fastestImdctVector();
#if defined(__x86_64__)
    static const bool pairs = imdctPairsAvailable();
    if (pairs && !layer3.hybrid.plainTransform) {
        // Neighbouring subbands with long windows are transformed together.
        OverlapStore& overlap = layer3.overlap;
        for (int32_t s = 0; s < 32; s += 2) {
            const uint32_t first = subbandBlockType(info, s), second = subbandBlockType(info, s + 1);
            if (first == 2 || second == 2) {
                takeOverlapReset(overlap);
                for (int32_t t = s; t < s + 2; ++t) {
                    const float* in = layer3.antialias.spectrum + 18 * t;
                    float* out = layer3.hybrid.output + 18 * t;
                    float* kept = overlap.values[channel][t];
                    if (subbandBlockType(info, t) == 2) {
                        hybridShortAvx2(in, out, kept);
                    } else {
                        hybridSubband(in, out, t, channel, info, overlap, fastest);
                    }
                }
                continue;
            }
            takeOverlapReset(overlap);
            hybridLongPairAvx2(layer3.antialias.spectrum + 18 * s, layer3.antialias.spectrum + 18 * (s + 1),
                               layer3.hybrid.output + 18 * s, layer3.hybrid.output + 18 * (s + 1),
                               overlap.values[channel][s], overlap.values[channel][s + 1], first, second);
        }
        return;
    }
#endif
    const ImdctForm transform = layer3.hybrid.plainTransform ? imdct : fastest;
    for (int32_t s = 0; s < 32; ++s) {
        hybridSubband(layer3.antialias.spectrum + 18 * s, layer3.hybrid.output + 18 * s, s, channel, info,
                      layer3.overlap, transform);
    }
}

}  // namespace velophon
