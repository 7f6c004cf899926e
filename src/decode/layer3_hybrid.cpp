// SPDX-License-Identifier: MIT
#include "decode/layer3_hybrid.h"

#include "decode/decoder_instance.h"
#include "decode/layer3_imdct.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)
// One past the last line that is not +0 or -0, rounded up to a whole pair of
// subbands (a multiple of 36 lines); 0 for a spectrum of zeros.
__attribute__((target("avx2"))) int32_t pairLinesInUse(const float spectrum[576])
{
    const __m256i magnitude = _mm256_set1_epi32(0x7fffffff);
    int32_t end = 576;
    while (end > 0) {
        const __m256i group = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(spectrum + end - 8));
        if (!_mm256_testz_si256(group, magnitude)) break;
        end -= 8;
    }
    return (end + 35) / 36 * 36;
}

// The hybrid filterbank of subbands whose lines are all zero: their
// transform is +0 throughout, in either form, so each output is +0 plus the
// kept value (which turns a kept -0 into +0, as the addition in the
// transform's path does) and the kept values become +0.
void overlapZeroSubbands(float* out, float* kept, int32_t lines)
{
    for (int32_t i = 0; i < lines; ++i) {
        out[i] = 0.0f + kept[i];
        kept[i] = 0.0f;
    }
}
#endif

constexpr CpuForm<HybridForm> forms[] = {
    {"plain", 0, {imdct, false, false}},
#if defined(__x86_64__)
    {"sse2", cpuSse2, {imdctVector, false, false}},
    {"avx2", cpuAvx2 | cpuFma, {imdctVector, true, false}},
    {"avx512", cpuAvx2 | cpuFma | cpuAvx512f | cpuAvx512vl, {imdctVector, true, true}},
#endif
};

const HybridForm picked = pickCpuForm<HybridForm>(forms);

}  // namespace

std::span<const CpuForm<HybridForm>> hybridForms()
{
    return forms;
}

void hybridSubband(const float in[18], float out[18], int32_t subband, int32_t channel,
                   const GranuleInfo& granule, OverlapStore& overlap, ImdctForm transform)
{
    takeOverlapReset(overlap);
    const uint32_t blockType = subbandBlockType(granule, subband);

    float transformed[36];
    transform(in, transformed, blockType);
    addOverlap(transformed, out, overlap.values[channel][subband]);
}

void hybridChannel(DecoderInstance& instance, int granule, int channel)
{
    static constexpr HybridForm plainForm = forms[0].form;
    hybridChannelInForm(instance, granule, channel,
                        instance.decode.layer3.hybrid.plainTransform ? plainForm : picked);
}

void hybridChannelInForm(DecoderInstance& instance, int granule, int channel, const HybridForm& form)
{
    Layer3State& layer3 = instance.decode.layer3;
    const GranuleInfo& info = layer3.sideInfo.granules[channel][granule];
#if defined(__x86_64__)
    if (form.pairs) {
        // Neighbouring subbands with long windows are transformed together.
        // The two subbands of a pair always share their block type: a mixed
        // granule's long subbands are 0 and 1.
        OverlapStore& overlap = layer3.overlap;
        // The pairs above the last line in use only carry their overlap.
        const int32_t linesInUse = pairLinesInUse(layer3.antialias.spectrum);
        const int32_t subbandsInUse = linesInUse / 18;
        takeOverlapReset(overlap);
        overlapZeroSubbands(layer3.hybrid.output + linesInUse, &overlap.values[channel][0][0] + linesInUse,
                            576 - linesInUse);
        for (int32_t s = 0; s < subbandsInUse; s += 2) {
            takeOverlapReset(overlap);
            const float* in = layer3.antialias.spectrum + 18 * s;
            float* out = layer3.hybrid.output + 18 * s;
            float* kept = overlap.values[channel][s];
            const uint32_t blockType = subbandBlockType(info, s);
            // Two long pairs of one block type at once where the processor
            // has AVX-512 (a mixed granule's long pair stands alone).
            if (form.quads && blockType != 2 && s + 4 <= subbandsInUse &&
                subbandBlockType(info, s + 2) == blockType) {
                hybridLongQuadAvx512(in, out, kept, blockType);
                s += 2;
                continue;
            }
            if (blockType == 2) {
                hybridShortAvx2(in, out, kept);
                hybridShortAvx2(in + 18, out + 18, overlap.values[channel][s + 1]);
            } else {
                hybridLongPairAvx2(in, in + 18, out, out + 18, kept, overlap.values[channel][s + 1],
                                   blockType, blockType);
            }
        }
        return;
    }
#endif
    for (int32_t s = 0; s < 32; ++s) {
        hybridSubband(layer3.antialias.spectrum + 18 * s, layer3.hybrid.output + 18 * s, s, channel, info,
                      layer3.overlap, form.subband);
    }
}

}  // namespace velophon
