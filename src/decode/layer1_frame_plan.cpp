// SPDX-License-Identifier: MIT
#include "decode/layer1_frame_plan.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "decode/decoder_instance.h"
#include "decode/layer1.h"
#include "decode/scale_factor_table.h"
#include "input/bit_window.h"

namespace velophon {

namespace {

constexpr int32_t channelCodes = 3 * 32;  // sampleCodes[c] seen flat

}  // namespace

void planLayer1Frame(DecoderInstance& instance)
{
    const FrameLayout& layout = instance.decode.frame.layout;
    Layer12State& layer = instance.decode.layer12;
    Layer1FramePlan& plan = layer.layer1Plan;
    const int32_t bound = layout.jointBound < 32 ? layout.jointBound : 32;
    int32_t* codes = &layer.sampleCodes[0][0][0];

    plan.readCount = 0;
    // -1 means no shared subband has been met. The first subband at or past the bound replaces it
    // with the number of reads so far, even when that subband has no allocation and adds no read
    // itself.
    plan.sharedFrom = -1;
    for (int s = 0; s < 32; ++s) {
        const bool shared = s >= bound;
        if (shared && plan.sharedFrom < 0) plan.sharedFrom = plan.readCount;
        const int32_t readChannels = shared ? 1 : layout.channels;
        for (int c = 0; c < readChannels; ++c) {
            const int32_t a = layer.allocation[c][s];
            // Channel 1, subband 5 gives 96 + 5 = 101, the flat place of sampleCodes[1][0][5].
            const int32_t code = c * channelCodes + s;
            if (a == 0) {
                // Nothing but the reads writes the codes during a frame, so
                // these zeros hold for all its time slots.
                codes[code] = 0;
                // A shared subband is visited for channel 0 only, so channel 1's zero has to be
                // written here too.
                if (shared && layout.channels == 2) codes[code + channelCodes] = 0;
                continue;
            }
            // Allocations are four-bit values, so widths here run from 2 to 16, and 32 subbands of
            // two channels fill at most the 64 entries.
            plan.readWidth[plan.readCount] = static_cast<int8_t>(a + 1);
            plan.readCode[plan.readCount] = static_cast<int16_t>(code);
            ++plan.readCount;
        }
    }
    // A mono frame has no second channel to store into.
    if (plan.sharedFrom < 0 || layout.channels != 2) plan.sharedFrom = plan.readCount;

    // Constants are built for each channel even where the codes are shared, because the scale
    // indices may still differ.
    for (int c = 0; c < layout.channels; ++c) {
        for (int s = 0; s < 32; ++s) {
            const int32_t a = layer.allocation[c][s];
            const double f = Layer1FactorTable[a & 15];
            // For a = 3 this gives lowMask 7, topBit 8, a factor of 2/15 and a shift of 16/15. For
            // a = 0 the zero topBit makes the later test see a clear bit, and the value becomes 0
            // - 0, so the passes need no branch for empty subbands.
            plan.lowMask[c][s] = a != 0 ? static_cast<int32_t>((1u << a) - 1u) : 0;
            plan.topBit[c][s] = a != 0 ? static_cast<int32_t>(1u << a) : 0;
            plan.factor[c][s] = a != 0 ? f : 0.0;
            plan.shift[c][s] = a != 0 ? static_cast<double>(1u << a) * f : 0.0;
            plan.scale[c][s] = ScaleFactorTable[layer.scaleIndex[c][0][s] & 63];
        }
    }
}

void readLayer1PlannedSamples(DecoderInstance& instance)
{
    const Layer1FramePlan& plan = instance.decode.layer12.layer1Plan;
    int32_t* codes = &instance.decode.layer12.sampleCodes[0][0][0];
    BitWindow bits(instance.input);
    int32_t i = 0;
    for (; i < plan.sharedFrom; ++i)
        codes[plan.readCode[i]] = static_cast<int32_t>(bits.read(plan.readWidth[i]));
    // One read serves both channels here; channel 1's place lies channelCodes entries after
    // channel 0's.
    for (; i < plan.readCount; ++i) {
        const auto code = static_cast<int32_t>(bits.read(plan.readWidth[i]));
        codes[plan.readCode[i]] = code;
        codes[plan.readCode[i] + channelCodes] = code;
    }
    bits.release();
}

// For every subband: the code's low bits plus one times the factor, rounded
// to float; where the top bit is clear that value moved down by the shift and
// rounded again; then times the scale factor. The last product is of two
// floats, exact in double, so a float multiplication rounds it as scaleLayer1
// does.
void dequantiseScaleLayer1Plain(DecoderInstance& instance)
{
    const Layer1FramePlan& k = instance.decode.layer12.layer1Plan;
    const Layer12State& layer = instance.decode.layer12;
    SubbandBuffer& out = instance.synthesis.subbands;
    for (int c = 0; c < instance.decode.frame.layout.channels; ++c) {
        for (int s = 0; s < 32; ++s) {
            const int32_t v = layer.sampleCodes[c][0][s];
            float y = static_cast<float>(static_cast<double>((v & k.lowMask[c][s]) + 1) * k.factor[c][s]);
            // Subtracts from the value already rounded to float. Keeping the product in double up
            // to this point could change the last bit and break the match with dequantiseLayer1.
            if ((v & k.topBit[c][s]) == 0) y = static_cast<float>(static_cast<double>(y) - k.shift[c][s]);
            out.values[c][0][s] = y * k.scale[c][s];
        }
    }
}

#if defined(__x86_64__)
// Works on four subbands a step, with the doubles handled in pairs because an SSE2 register holds
// two. The aligned loads depend on the alignas(32) of the plan's arrays and of sampleCodes, and
// the aligned store needs out.values on a 16-byte boundary.
void dequantiseScaleLayer1Sse2(DecoderInstance& instance)
{
    const Layer1FramePlan& k = instance.decode.layer12.layer1Plan;
    const Layer12State& layer = instance.decode.layer12;
    SubbandBuffer& out = instance.synthesis.subbands;
    const __m128i one = _mm_set1_epi32(1);
    for (int c = 0; c < instance.decode.frame.layout.channels; ++c) {
        for (int s = 0; s < 32; s += 4) {
            const __m128i codes =
                _mm_load_si128(reinterpret_cast<const __m128i*>(&layer.sampleCodes[c][0][s]));
            const __m128i low = _mm_add_epi32(
                _mm_and_si128(codes, _mm_load_si128(reinterpret_cast<const __m128i*>(&k.lowMask[c][s]))),
                one);
            // The integer conversion takes only the two low lanes, so unpackhi brings the upper
            // pair down first; movelh then joins the two float pairs in subband order.
            const __m128 raised =
                _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(low), _mm_load_pd(&k.factor[c][s]))),
                              _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(low, low)),
                                                      _mm_load_pd(&k.factor[c][s + 2]))));
            const __m128 lowered =
                _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(_mm_cvtps_pd(raised), _mm_load_pd(&k.shift[c][s]))),
                              _mm_cvtpd_ps(_mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(raised, raised)),
                                                      _mm_load_pd(&k.shift[c][s + 2]))));
            // Lanes become all ones where the top bit is clear. Both results are computed for each
            // lane, and this mask selects one of them without a branch.
            const __m128 clear = _mm_castsi128_ps(_mm_cmpeq_epi32(
                _mm_and_si128(codes, _mm_load_si128(reinterpret_cast<const __m128i*>(&k.topBit[c][s]))),
                _mm_setzero_si128()));
            const __m128 y = _mm_or_ps(_mm_and_ps(clear, lowered), _mm_andnot_ps(clear, raised));
            _mm_store_ps(&out.values[c][0][s], _mm_mul_ps(y, _mm_load_ps(&k.scale[c][s])));
        }
    }
}

// The target attribute allows AVX2 instructions in this function alone, so it may be called only
// on a processor that has them; its table entry carries cpuAvx2 for that reason. The aligned store
// needs out.values on a 32-byte boundary.
__attribute__((target("avx2"))) void dequantiseScaleLayer1Avx2(DecoderInstance& instance)
{
    const Layer1FramePlan& k = instance.decode.layer12.layer1Plan;
    const Layer12State& layer = instance.decode.layer12;
    SubbandBuffer& out = instance.synthesis.subbands;
    const __m256i one = _mm256_set1_epi32(1);
    for (int c = 0; c < instance.decode.frame.layout.channels; ++c) {
        for (int s = 0; s < 32; s += 8) {
            const __m256i codes =
                _mm256_load_si256(reinterpret_cast<const __m256i*>(&layer.sampleCodes[c][0][s]));
            const __m256i low = _mm256_add_epi32(
                _mm256_and_si256(codes,
                                 _mm256_load_si256(reinterpret_cast<const __m256i*>(&k.lowMask[c][s]))),
                one);
            // Eight codes need two registers of four doubles, so the low and high halves go
            // through the arithmetic separately and are joined again as floats below.
            const __m128 raisedLow = _mm256_cvtpd_ps(_mm256_mul_pd(
                _mm256_cvtepi32_pd(_mm256_castsi256_si128(low)), _mm256_load_pd(&k.factor[c][s])));
            const __m128 raisedHigh = _mm256_cvtpd_ps(_mm256_mul_pd(
                _mm256_cvtepi32_pd(_mm256_extracti128_si256(low, 1)), _mm256_load_pd(&k.factor[c][s + 4])));
            const __m128 loweredLow =
                _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_cvtps_pd(raisedLow), _mm256_load_pd(&k.shift[c][s])));
            const __m128 loweredHigh = _mm256_cvtpd_ps(
                _mm256_sub_pd(_mm256_cvtps_pd(raisedHigh), _mm256_load_pd(&k.shift[c][s + 4])));
            const __m256 raised = _mm256_insertf128_ps(_mm256_castps128_ps256(raisedLow), raisedHigh, 1);
            const __m256 lowered = _mm256_insertf128_ps(_mm256_castps128_ps256(loweredLow), loweredHigh, 1);
            const __m256 clear = _mm256_castsi256_ps(_mm256_cmpeq_epi32(
                _mm256_and_si256(codes, _mm256_load_si256(reinterpret_cast<const __m256i*>(&k.topBit[c][s]))),
                _mm256_setzero_si256()));
            // blendv looks at each lane's sign bit; the comparison left lanes all ones or all
            // zeros, so that bit picks lowered or raised.
            const __m256 y = _mm256_blendv_ps(raised, lowered, clear);
            _mm256_store_ps(&out.values[c][0][s], _mm256_mul_ps(y, _mm256_load_ps(&k.scale[c][s])));
        }
    }
}

#endif

namespace {

constexpr CpuForm<Layer1DequantiseScaleForm> dequantiseScaleForms[] = {
    {"plain", 0, dequantiseScaleLayer1Plain},
#if defined(__x86_64__)
    {"sse2", cpuSse2, dequantiseScaleLayer1Sse2},
    {"avx2", cpuAvx2, dequantiseScaleLayer1Avx2},
#endif
};

// Set during static initialisation, so dequantiseScaleLayer1 must not be called from another
// file's static initialiser, which may run earlier.
const Layer1DequantiseScaleForm pickedDequantiseScale =
    pickCpuForm<Layer1DequantiseScaleForm>(dequantiseScaleForms);

}  // namespace

std::span<const CpuForm<Layer1DequantiseScaleForm>> layer1DequantiseScaleForms()
{
    // The span refers to an array with static storage and stays valid for the whole run.
    return dequantiseScaleForms;
}

void dequantiseScaleLayer1(DecoderInstance& instance)
{
    pickedDequantiseScale(instance);
}

}  // namespace velophon
