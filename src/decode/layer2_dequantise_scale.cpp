// SPDX-License-Identifier: MIT
#include "decode/layer2_dequantise_scale.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "decode/decoder_instance.h"
#include "decode/layer2.h"
#include "decode/scale_factor_table.h"

namespace velophon {

namespace {

// Turns the Layer II sample codes of one granule into scaled subband values, with the per-subband
// work taken out of the sample loops. prepareLayer2Scaling must run first in each frame, once the
// allocation and scale indices are known; it fills flat rows of 32 constants per channel. The
// three forms then read those rows and the sample codes and write blocks 0..2 of the subband
// buffer, one, four or eight subbands at a time. dequantiseScaleLayer2 goes to the form picked at
// load. The helper here bounds the subbands looked up in the allocation table: 0 without a table,
// at most 30 with one.
int32_t codedSubbands(const FrameLayout& layout)
{
    if (layout.allocTable == nullptr) return 0;
    return layout.subbandLimit < maxAllocSubbands ? layout.subbandLimit : maxAllocSubbands;
}

// The constants of a quantisation class as dequantiseLayer2 uses them.
struct ClassScaling {
    int32_t offset;
    int32_t codeMask;
    double factor;  // C / 2^(x-1)
    double shift;   // C x D
};

// Row 17 is a subband without samples: any code becomes (0 x 0) + 0 = +0.
constexpr int32_t noSamples = 17;

constexpr std::array<ClassScaling, 18> buildClassScalings()
{
    std::array<ClassScaling, 18> table{};
    table[noSamples] = {0, 0, 0.0, 0.0};
    for (size_t q = 0; q < ClassConstants.size(); ++q) {
        const ClassConstant& constant = ClassConstants[q];
        // A mask of -1 lets every code through. For class 0 (N = 3, x = 2, offset 2) factor and
        // shift are both 2/3, so codes 0, 1, 2 become -2, -1, 0 and then -2/3, 0, 2/3.
        table[q] = {constant.offset, -1,
                    static_cast<double>(constant.c) / static_cast<double>(constant.offset),
                    static_cast<double>(constant.cd)};
    }
    return table;
}
constexpr std::array<ClassScaling, 18> ClassScalings = buildClassScalings();

// A part the scaling leaves alone (outside 0..2): nothing to fuse.
bool dequantiseOnly(DecoderInstance& instance, int32_t part)
{
    // The forms index scale[c][part], which has three rows, so any other part has to be turned
    // away before they touch it. True tells the caller that the granule is already done.
    if (part >= 0 && part <= 2) return false;
    dequantiseLayer2(instance);
    return true;
}

}  // namespace

// Fills all 32 subbands of each channel in use, coded or not, because the passes run over whole
// rows without a test per subband and would otherwise meet the constants of the previous frame.
void prepareLayer2Scaling(DecoderInstance& instance)
{
    const FrameLayout& layout = instance.decode.frame.layout;
    const Layer12State& layer = instance.decode.layer12;
    Layer2ScalingConstants& k = instance.decode.layer12.scaling;
    const int32_t limit = codedSubbands(layout);
    for (int c = 0; c < layout.channels; ++c) {
        for (int s = 0; s < 32; ++s) {
            // With no allocation table limit is 0, so coded is false and the null pointer below is
            // not followed. The mask with 15 keeps the value inside the 16 entries of a row.
            const bool coded = s < limit && layer.allocation[c][s] != 0;
            // The entry is looked up only for a coded subband, so s stays inside the table.
            const int32_t row =
                coded ? layout.allocTable->rows[s].entries[layer.allocation[c][s] & 15].quantClass
                      : noSamples;
            const ClassScaling& q = ClassScalings[row];
            k.offset[c][s] = q.offset;
            k.codeMask[c][s] = q.codeMask;
            k.factor[c][s] = q.factor;
            k.shift[c][s] = q.shift;
        }
        for (int part = 0; part < 3; ++part) {
            for (int s = 0; s < limit; ++s)
                k.scale[c][part][s] = ScaleFactorTable[layer.scaleIndex[c][part][s] & 63];
            // The product with 1 leaves the +0 of these subbands as it is, so the passes need no
            // special case above the limit.
            for (int s = limit; s < 32; ++s) k.scale[c][part][s] = 1.0f;
        }
    }
}

void dequantiseScaleLayer2Plain(DecoderInstance& instance, int32_t part)
{
    if (dequantiseOnly(instance, part)) return;
    const Layer2ScalingConstants& k = instance.decode.layer12.scaling;
    const Layer12State& layer = instance.decode.layer12;
    SubbandBuffer& out = instance.synthesis.subbands;
    for (int c = 0; c < instance.decode.frame.layout.channels; ++c) {
        for (int j = 0; j < 3; ++j) {
            for (int s = 0; s < 32; ++s) {
                // Where codeMask is 0 this gives 0 whatever is left in sampleCodes, so codes of an
                // unallocated subband cannot leak into the output.
                const int32_t v = (layer.sampleCodes[c][j][s] - k.offset[c][s]) & k.codeMask[c][s];
                // Product and sum stay in double and are rounded to float once, before the scale
                // factor comes in. Rounding at another point could change the last bit, and the
                // forms would no longer agree.
                const auto y = static_cast<float>(static_cast<double>(v) * k.factor[c][s] + k.shift[c][s]);
                out.values[c][j][s] = y * k.scale[c][part][s];
            }
        }
    }
}

#if defined(__x86_64__)
// The constants are loaded with aligned loads: a row of 32 values starts on a 32-byte boundary,
// and steps of four ints or two doubles keep to 16 bytes. The output row must be aligned to 16
// bytes too; only the sample codes may lie anywhere.
void dequantiseScaleLayer2Sse2(DecoderInstance& instance, int32_t part)
{
    if (dequantiseOnly(instance, part)) return;
    const Layer2ScalingConstants& k = instance.decode.layer12.scaling;
    const Layer12State& layer = instance.decode.layer12;
    SubbandBuffer& out = instance.synthesis.subbands;
    for (int c = 0; c < instance.decode.frame.layout.channels; ++c) {
        for (int s = 0; s < 32; s += 4) {
            const __m128i offset = _mm_load_si128(reinterpret_cast<const __m128i*>(&k.offset[c][s]));
            const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(&k.codeMask[c][s]));
            const __m128d factorLow = _mm_load_pd(&k.factor[c][s]);
            const __m128d factorHigh = _mm_load_pd(&k.factor[c][s + 2]);
            const __m128d shiftLow = _mm_load_pd(&k.shift[c][s]);
            const __m128d shiftHigh = _mm_load_pd(&k.shift[c][s + 2]);
            const __m128 scale = _mm_load_ps(&k.scale[c][part][s]);
            // Blocks are the inner loop because the constants depend on channel, subband and part
            // but not on the block, so one load serves all three.
            for (int j = 0; j < 3; ++j) {
                const __m128i codes =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(&layer.sampleCodes[c][j][s]));
                const __m128i v = _mm_and_si128(_mm_sub_epi32(codes, offset), mask);
                const __m128d low = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(v), factorLow), shiftLow);
                // _mm_cvtepi32_pd converts only the two low lanes, so the upper two codes are
                // moved down first. For s = 4, low holds subbands 4 and 5 and high holds 6 and 7.
                const __m128d high =
                    _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(v, v)), factorHigh), shiftHigh);
                // Each conversion to float leaves its two results in the low half, and joining
                // them restores the subband order.
                const __m128 y = _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
                _mm_store_ps(&out.values[c][j][s], _mm_mul_ps(y, scale));
            }
        }
    }
}

// The target attribute applies to this function alone, so it may be called only where the
// processor has AVX2. Aligned loads and stores here need 32-byte alignment, for the output rows as
// well.
__attribute__((target("avx2"))) void dequantiseScaleLayer2Avx2(DecoderInstance& instance, int32_t part)
{
    if (dequantiseOnly(instance, part)) return;
    const Layer2ScalingConstants& k = instance.decode.layer12.scaling;
    const Layer12State& layer = instance.decode.layer12;
    SubbandBuffer& out = instance.synthesis.subbands;
    for (int c = 0; c < instance.decode.frame.layout.channels; ++c) {
        for (int s = 0; s < 32; s += 8) {
            const __m256i offset = _mm256_load_si256(reinterpret_cast<const __m256i*>(&k.offset[c][s]));
            const __m256i mask = _mm256_load_si256(reinterpret_cast<const __m256i*>(&k.codeMask[c][s]));
            const __m256d factorLow = _mm256_load_pd(&k.factor[c][s]);
            const __m256d factorHigh = _mm256_load_pd(&k.factor[c][s + 4]);
            const __m256d shiftLow = _mm256_load_pd(&k.shift[c][s]);
            const __m256d shiftHigh = _mm256_load_pd(&k.shift[c][s + 4]);
            const __m256 scale = _mm256_load_ps(&k.scale[c][part][s]);
            for (int j = 0; j < 3; ++j) {
                const __m256i codes =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&layer.sampleCodes[c][j][s]));
                const __m256i v = _mm256_and_si256(_mm256_sub_epi32(codes, offset), mask);
                // Multiply and add are separate steps, as in the plain form; a fused one would
                // skip the rounding of the product.
                const __m256d low = _mm256_add_pd(
                    _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(v)), factorLow), shiftLow);
                const __m256d high = _mm256_add_pd(
                    _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1)), factorHigh), shiftHigh);
                const __m256 y = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(low)),
                                                      _mm256_cvtpd_ps(high), 1);
                _mm256_store_ps(&out.values[c][j][s], _mm256_mul_ps(y, scale));
            }
        }
    }
}

#endif

namespace {

constexpr CpuForm<Layer2DequantiseScaleForm> dequantiseScaleForms[] = {
    {"plain", 0, dequantiseScaleLayer2Plain},
#if defined(__x86_64__)
    {"sse2", cpuSse2, dequantiseScaleLayer2Sse2},
    {"avx2", cpuAvx2, dequantiseScaleLayer2Avx2},
#endif
};

// Chosen once, so a granule costs one indirect call and no processor test.
const Layer2DequantiseScaleForm pickedDequantiseScale =
    pickCpuForm<Layer2DequantiseScaleForm>(dequantiseScaleForms);

}  // namespace

std::span<const CpuForm<Layer2DequantiseScaleForm>> layer2DequantiseScaleForms()
{
    return dequantiseScaleForms;
}

void dequantiseScaleLayer2(DecoderInstance& instance, int32_t part)
{
    pickedDequantiseScale(instance, part);
}

}  // namespace velophon
