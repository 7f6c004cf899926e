// SPDX-License-Identifier: MIT
#include "synthesis/polyphase_synthesis.h"

#include <algorithm>
#include <cmath>

#include "decode/decoder_instance.h"
#include "synthesis/precise_synthesis.h"
#include "synthesis/subband_equaliser.h"
#include "synthesis/synthesis_window.h"
#include "synthesis/transform_coefficients.h"

namespace velophon {

namespace {

// Takes the value at 32 bits, so a sum of two 16-bit samples arrives whole and is clipped, not
// wrapped: 32767 + 1 gives 32767.
int16_t sat16(int32_t value)
{
    if (value > 32767) return 32767;
    if (value < -32768) return -32768;
    return static_cast<int16_t>(value);
}

// Products of 16-bit values summed as 32-bit lanes do: modulo 2^32.
int32_t wrap32(int64_t sum)
{
    return static_cast<int32_t>(static_cast<uint32_t>(sum));
}

}  // namespace

int16_t convertSubbandSample(float value)
{
    // Scaling by a power of two is exact; nearbyint rounds ties to even in the
    // default rounding mode. The range is checked on the float, so no
    // out-of-range conversion to an integer can happen.
    float scaled = std::nearbyint(value * 16384.0f);
    if (scaled >= 32767.0f) return 32767;
    if (scaled <= -32768.0f) return -32768;
    // NaN is the one value unequal to itself. It passes both range checks above, because
    // comparisons with it are false, and must not reach the cast.
    if (scaled != scaled) return 0;
    return static_cast<int16_t>(scaled);
}

// Fills v[0..63] from x[0..31] in three steps: butterflies, the matrix for v[17..48], then
// mirroring for the rest. The mirroring reads v[17..48], so it has to come last.
void computeHistoryValues(const int16_t* x, int16_t* v)
{
    // Two butterfly stages reduce the 32 inputs by the symmetries of the matrix.
    int16_t s[16], d[16], t[8], u[8];
    for (int k = 0; k < 16; ++k) {
        s[k] = sat16(x[k] + x[31 - k]);
        d[k] = sat16(x[k] - x[31 - k]);
    }
    for (int k = 0; k < 8; ++k) {
        t[k] = sat16(s[k] + s[15 - k]);
        u[k] = sat16(s[k] - s[15 - k]);
    }

    // V[17..48] from three small matrices: odd i from d, i = 2 mod 4 from u,
    // i = 0 mod 4 from t. The shift by 14 rounds toward minus infinity.
    const TransformCoefficients& c = transformCoefficients();
    // r = 0 fills v[48] and v[46], r = 7 fills v[20] and v[18], so this loop covers the even
    // indices from 18 to 48.
    for (int r = 0; r < 8; ++r) {
        int64_t sumT = 0, sumU = 0;
        for (int k = 0; k < 8; ++k) {
            sumT += c.t[r][k] * t[k];
            sumU += c.u[r][k] * u[k];
        }
        v[48 - 4 * r] = sat16(wrap32(sumT) >> 14);
        v[46 - 4 * r] = sat16(wrap32(sumU) >> 14);
    }
    // The odd indices, from v[47] at r = 0 down to v[17] at r = 15.
    for (int r = 0; r < 16; ++r) {
        int64_t sumD = 0;
        for (int k = 0; k < 16; ++k) sumD += c.d[r][k] * d[k];
        v[47 - 2 * r] = sat16(wrap32(sumD) >> 14);
    }

    // The other 32 values follow by symmetry.
    v[16] = 0;
    // Odd symmetry about index 16: v[0] = -v[32], v[15] = -v[17]. The negation is done as int, and
    // sat16 turns 32768, the negative of -32768, into 32767.
    for (int n = 0; n < 16; ++n) v[n] = sat16(-v[32 - n]);
    // Even symmetry about index 48: v[49] = v[47], v[63] = v[33].
    for (int n = 1; n < 16; ++n) v[48 + n] = v[48 - n];
}

// Used for a block whose 16-bit conversion saturated. The limit is a power of two, so a float
// holds it exactly. For example, 3.0 becomes 49152 here, where convertSubbandSample returns 32767.
int32_t convertSubbandSampleWide(float value)
{
    constexpr float limit = 16777216.0f;  // 2^24
    float scaled = std::nearbyint(value * 16384.0f);
    if (scaled >= limit) return 1 << 24;
    if (scaled <= -limit) return -(1 << 24);
    if (scaled != scaled) return 0;
    return static_cast<int32_t>(scaled);
}

namespace {

// The butterflies at 16 bits, as computeHistoryValues forms them.
struct ReducedSamples {
    int16_t t[8], u[8], d[16];
};

// Saturates just as computeHistoryValues does, so the fit check judges the very inputs the 16-bit
// matrix would multiply. The two must change together.
ReducedSamples reduceSamples(const int16_t* x)
{
    ReducedSamples r;
    int16_t s[16];
    for (int k = 0; k < 16; ++k) {
        s[k] = sat16(x[k] + x[31 - k]);
        r.d[k] = sat16(x[k] - x[31 - k]);
    }
    for (int k = 0; k < 8; ++k) {
        r.t[k] = sat16(s[k] + s[15 - k]);
        r.u[k] = sat16(s[k] - s[15 - k]);
    }
    return r;
}

// Widened before the negation, so -32768 gives 32768, which 16 bits could not hold.
int32_t magnitude(int16_t value)
{
    return value < 0 ? -int32_t{value} : value;
}

// The matrix sums are later shifted right by 14, and 2^29 >> 14 is 32768, one too many for 16
// bits. The largest sum accepted, 2^29 - 1, gives 32767; the smallest, -2^29, gives -32768.
bool sumFitsHistory(int64_t sum)
{
    return sum >= -(int64_t{1} << 29) && sum < (int64_t{1} << 29);
}

}  // namespace

// Repeats the butterflies and the matrix without storing anything, so a kernel can refuse a block
// before it touches the history or the output.
bool historyValuesFitSixteenBits(const int16_t* x)
{
    const ReducedSamples r = reduceSamples(x);
    // A saturated t, u or d has a magnitude of at least 32767 and exceeds this alone. A saturated
    // s is caught as well: the larger of |s + s'| and |s - s'| is |s| + |s'|, again at least
    // 32767.
    constexpr int32_t pairLimit = 32766;
    for (int n = 0; n < 4; ++n) {
        if (magnitude(r.t[2 * n]) + magnitude(r.t[2 * n + 1]) > pairLimit) return false;
        if (magnitude(r.u[2 * n]) + magnitude(r.u[2 * n + 1]) > pairLimit) return false;
        // Sixteen d inputs feed each sum, so two pairs share one limit; n = 0 takes d[0], d[1],
        // d[8] and d[9]. With coefficients of at most 2^14 in magnitude, four such groups reach at
        // most 4 x 32766 x 16384 = 2147352576, just below 2^31.
        if (magnitude(r.d[2 * n]) + magnitude(r.d[2 * n + 1]) + magnitude(r.d[8 + 2 * n]) +
                magnitude(r.d[9 + 2 * n]) >
            pairLimit) {
            return false;
        }
    }
    const TransformCoefficients& c = transformCoefficients();
    // Summed in 64 bits without wrapping, so the range test sees the true sum.
    for (int row = 0; row < 8; ++row) {
        int64_t sumT = 0, sumU = 0;
        for (int k = 0; k < 8; ++k) {
            sumT += c.t[row][k] * r.t[k];
            sumU += c.u[row][k] * r.u[k];
        }
        if (!sumFitsHistory(sumT) || !sumFitsHistory(sumU)) return false;
    }
    for (int row = 0; row < 16; ++row) {
        int64_t sumD = 0;
        for (int k = 0; k < 16; ++k) sumD += c.d[row][k] * r.d[k];
        if (!sumFitsHistory(sumD)) return false;
    }
    return true;
}

void synthesiseWideBlock(const int32_t* x, SynthesisHistory& history, int32_t p, OutputLayout layout,
                         int16_t* destination)
{
    // The same butterflies and matrix as the 16-bit form, without saturation.
    int64_t s[16], d[16], t[8], u[8];
    for (int k = 0; k < 16; ++k) {
        s[k] = int64_t{x[k]} + x[31 - k];
        d[k] = int64_t{x[k]} - x[31 - k];
    }
    for (int k = 0; k < 8; ++k) {
        t[k] = s[k] + s[15 - k];
        u[k] = s[k] - s[15 - k];
    }
    // Inputs within 2^24 keep every sum below 2^44 and every value below 2^30.
    const TransformCoefficients& c = transformCoefficients();
    int32_t v[64];
    for (int r = 0; r < 8; ++r) {
        int64_t sumT = 0, sumU = 0;
        for (int k = 0; k < 8; ++k) {
            sumT += c.t[r][k] * t[k];
            sumU += c.u[r][k] * u[k];
        }
        v[48 - 4 * r] = static_cast<int32_t>(sumT >> 14);
        v[46 - 4 * r] = static_cast<int32_t>(sumU >> 14);
    }
    for (int r = 0; r < 16; ++r) {
        int64_t sumD = 0;
        for (int k = 0; k < 16; ++k) sumD += c.d[r][k] * d[k];
        v[47 - 2 * r] = static_cast<int32_t>(sumD >> 14);
    }
    v[16] = 0;
    // No saturation is needed as in the 16-bit form: these values are far from the 32-bit limits,
    // so the negation cannot overflow.
    for (int n = 0; n < 16; ++n) v[n] = -v[32 - n];
    for (int n = 1; n < 16; ++n) v[48 + n] = v[48 - n];

    // A block can arrive here because a butterfly or its conversion saturated and still have 64
    // history values that fit. It then need not start a wide run.
    bool fits = true;
    for (int i = 0; i < 64; ++i) fits = fits && v[i] >= -32768 && v[i] <= 32767;
    int16_t y[32];
    if (fits && history.wideBlocksLeft == 0) {
        // Every value in the window's reach fits 16 bits: the 16-bit ring
        // holds them exactly, and its window sums cannot leave 32 bits.
        for (int i = 0; i < 64; ++i) history.values[(p + i) & (historySize - 1)] = static_cast<int16_t>(v[i]);
        windowHistoryReference(history.values, p, y);
        placeOutput(layout, y, destination);
        return;
    }
    if (history.wideBlocksLeft == 0) {
        // Entering the wide form: the older blocks are exact in the 16-bit ring.
        for (int i = 0; i < historySize; ++i) history.wideValues[i] = history.values[i];
    }
    // Both rings are written during a wide run. Once the run ends, every block within reach fits
    // 16 bits, so values already holds them exactly and nothing has to be copied back.
    for (int i = 0; i < 64; ++i) {
        history.wideValues[(p + i) & (historySize - 1)] = v[i];
        history.values[(p + i) & (historySize - 1)] = sat16(v[i]);
    }
    // Reached with a count of 0 only when fits is false, so the count never goes negative. One
    // oversized block sets 15, and the next 15 fitting blocks run wide and bring it to 0. The
    // sixteenth overwrites the oversized block's slot in the ring and may use 16 bits again.
    history.wideBlocksLeft = fits ? history.wideBlocksLeft - 1 : wideReach;
    // The same reads as windowHistoryReference, taken from the full-width ring and summed in 64
    // bits without wrapping.
    for (int j = 0; j < 32; ++j) {
        int64_t sum = 0;
        for (int k = 0; k < 8; ++k) {
            sum += int64_t{history.wideValues[(p + j + 128 * k) & (historySize - 1)]} *
                   synthesisWindow.pairs[k][j][0];
            sum += int64_t{history.wideValues[(p + 96 + j + 128 * k) & (historySize - 1)]} *
                   synthesisWindow.pairs[k][j][1];
        }
        // Toward zero, then the only clip of the wide form.
        const int64_t scaled = (sum < 0 ? sum + 8191 : sum) >> 13;
        y[j] = static_cast<int16_t>(std::clamp<int64_t>(scaled, -32768, 32767));
    }
    placeOutput(layout, y, destination);
}

// An arithmetic shift alone would round down: -1 >> 13 is -1, but (-1 + 8191) >> 13 is 0. A sum of
// -8192 still gives -1. Only negative sums are raised, so the addition cannot overflow.
int16_t scaleWindowSum(int32_t sum)
{
    // Division by 2^13 toward zero: a negative sum is raised by 2^13 - 1 first.
    int32_t rounded = sum < 0 ? sum + 8191 : sum;
    return sat16(rounded >> 13);
}

// The layouts named Second read what the first channel left at out, so the first channel must be
// placed before them, at the same destination.
void placeOutput(OutputLayout layout, const int16_t* y, int16_t* out)
{
    switch (layout) {
        case OutputLayout::Mono:
            for (int i = 0; i < 32; ++i) out[i] = y[i];
            break;
        case OutputLayout::StereoFirst:
            // Group g = 1 puts y[4..7] into slots 8..11 and leaves slots 12..15 untouched.
            for (int g = 0; g < 8; ++g) {
                for (int i = 0; i < 4; ++i) out[8 * g + i] = y[4 * g + i];
            }
            break;
        case OutputLayout::StereoSecond:
            for (int g = 0; g < 8; ++g) {
                // The first channel's four samples are copied out because interleaving writes over
                // them: slot 8g + 1 receives y[4g] before a[1] is placed in slot 8g + 2.
                int16_t a[4] = {out[8 * g], out[8 * g + 1], out[8 * g + 2], out[8 * g + 3]};
                for (int i = 0; i < 4; ++i) {
                    out[8 * g + 2 * i] = a[i];
                    out[8 * g + 2 * i + 1] = y[4 * g + i];
                }
            }
            break;
        case OutputLayout::MixSecond:
            // Each side is halved before the addition, so the sum stays within 16 bits: -16384 -
            // 16384 = -32768 and 16383 + 16383 = 32766.
            for (int i = 0; i < 32; ++i) out[i] = static_cast<int16_t>((out[i] >> 1) + (y[i] >> 1));
            break;
        case OutputLayout::HalfMono:
            for (int m = 0; m < 16; ++m) out[m] = y[2 * m + 1];
            break;
        case OutputLayout::HalfStereoFirst:
            for (int g = 0; g < 4; ++g) {
                // Takes the odd outputs only: g = 0 reads y[1], y[3], y[5], y[7], and the last
                // index, at g = 3 and i = 3, is 31.
                for (int i = 0; i < 4; ++i) out[8 * g + i] = y[2 * (4 * g + i) + 1];
            }
            break;
        case OutputLayout::HalfStereoSecond:
            for (int g = 0; g < 4; ++g) {
                int16_t a[4] = {out[8 * g], out[8 * g + 1], out[8 * g + 2], out[8 * g + 3]};
                for (int i = 0; i < 4; ++i) {
                    out[8 * g + 2 * i] = a[i];
                    out[8 * g + 2 * i + 1] = y[2 * (4 * g + i) + 1];
                }
            }
            break;
        case OutputLayout::HalfMixSecond:
            for (int m = 0; m < 16; ++m) out[m] = static_cast<int16_t>((out[m] >> 1) + (y[2 * m + 1] >> 1));
            break;
    }
}

// For each k, the first read takes the lower half of block 2k and the second the upper half of
// block 2k + 1, as 96 = 64 + 32. The furthest offset is 896 + 96 + 31 = 1023, so the window spans
// the whole ring, and the mask wraps reads past its end.
void windowHistoryReference(const int16_t* h, int32_t p, int16_t* y)
{
    // The standard's windowing: U is built from V[128k + j] and V[128k + 96 + j].
    for (int j = 0; j < 32; ++j) {
        int64_t sum = 0;
        for (int k = 0; k < 8; ++k) {
            sum += h[(p + j + 128 * k) & (historySize - 1)] * synthesisWindow.pairs[k][j][0];
            sum += h[(p + 96 + j + 128 * k) & (historySize - 1)] * synthesisWindow.pairs[k][j][1];
        }
        y[j] = scaleWindowSum(wrap32(sum));
    }
}

namespace {

// The source for both the default pick and the list from blockKernelForms. The AVX-512 row asks
// for all four feature bits its kernel needs.
constexpr CpuForm<BlockKernel> blockForms[] = {
    {"plain", 0, synthesiseHistoryReference},
#if defined(__x86_64__)
    {"sse2", cpuSse2, synthesiseHistorySse2},
    {"avx2", cpuAvx2, synthesiseHistoryAvx2},
    {"avx512", cpuAvx512f | cpuAvx512bw | cpuAvx512vl | cpuAvx512vnni, synthesiseHistoryAvx512},
#endif
};

constexpr CpuForm<ConversionKernel> conversionForms[] = {
    {"plain", 0, convertBlockReference},
#if defined(__x86_64__)
    {"sse2", cpuSse2, convertBlockSse2},
#endif
};

BlockKernel fastestBlockKernel()
{
    return pickCpuForm<BlockKernel>(blockForms);
}

ConversionKernel fastestConversionKernel()
{
    return pickCpuForm<ConversionKernel>(conversionForms);
}

// Shared by all decoder instances. Relaxed access is enough, since the pointer names a function
// and publishes no other data.
std::atomic<BlockKernel> blockKernel{fastestBlockKernel()};
std::atomic<ConversionKernel> conversionKernel{fastestConversionKernel()};
}  // namespace

std::span<const CpuForm<BlockKernel>> blockKernelForms()
{
    return blockForms;
}

std::span<const CpuForm<ConversionKernel>> conversionKernelForms()
{
    return conversionForms;
}

#ifdef VELOPHON_TEST_HOOKS
void selectBlockKernel(BlockKernel kernel)
{
    blockKernel.store(kernel, std::memory_order_relaxed);
}
#endif

// Picks again from the table instead of reading blockKernel, so the answer does not depend on an
// earlier selectBlockKernel.
BlockKernel defaultBlockKernel()
{
    return fastestBlockKernel();
}

#ifdef VELOPHON_TEST_HOOKS
void selectConversionKernel(ConversionKernel kernel)
{
    conversionKernel.store(kernel, std::memory_order_relaxed);
}
#endif

ConversionKernel defaultConversionKernel()
{
    return fastestConversionKernel();
}

bool synthesiseHistoryReference(const int16_t* samples, int16_t* h, int32_t p, OutputLayout layout,
                                int16_t* destination)
{
    // Must come first: the caller relies on h and destination being untouched when this returns
    // false.
    if (!historyValuesFitSixteenBits(samples)) return false;
    int16_t v[64];
    computeHistoryValues(samples, v);
    // Stored before the window step, which reads the new block from the ring at p.
    for (int i = 0; i < 64; ++i) h[(p + i) & (historySize - 1)] = v[i];

    int16_t y[32];
    windowHistoryReference(h, p, y);
    placeOutput(layout, y, destination);
    return true;
}

bool convertBlockReference(const float* block, int16_t* samples)
{
    bool fits = true;
    for (int s = 0; s < 32; ++s) {
        samples[s] = convertSubbandSample(block[s]);
        // Anything below 32767.5 rounds to at most 32767, while 32767.5 itself ties to the even
        // 32768 and would saturate. The negated comparison makes NaN count as fitting. Conversion
        // goes on after a misfit, so samples is always filled.
        fits = fits && !(std::fabs(block[s] * 16384.0f) >= 32767.5f);
    }
    return fits;
}

namespace {

// Puts both positions back to 64 when a restart is pending. A plain load
// first: the exchange is a locked instruction, needed only then.
void takeRestart(PolyphaseSynthesis& synthesis)
{
    if (synthesis.restartPending.load(std::memory_order_relaxed) &&
        synthesis.restartPending.exchange(false, std::memory_order_acquire)) {
        // The next advancePosition turns 64 into 0, so the first block after a restart starts at
        // the beginning of the ring. The exchange clears the flag, so both channels are reset
        // together by whichever block comes first.
        synthesis.history[0].position = 64;
        synthesis.history[1].position = 64;
    }
}

// The position of the block about to be synthesised on history: 64 below the last.
int32_t advancePosition(SynthesisHistory& history)
{
    // The mask wraps a negative result: 0 - 64 becomes 960. Positions stay multiples of 64, so a
    // block's 64 values never straddle the end of the ring.
    history.position = (history.position - 64) & (historySize - 1);
    return history.position;
}

}  // namespace

namespace {

// One block on history at the updated position p: the fastest form when
// the block and the history fit 16 bits, else the wide form. block is the
// unconverted block when the conversion of samples saturated, else null.
void synthesiseAt(SynthesisHistory& history, int32_t p, const int16_t* samples, const float* block,
                  OutputLayout layout, int16_t* destination)
{
    // The kernel is called last because on success it has already stored and placed the block. It
    // may run only if samples are unclipped and no wide run is active. When it returns false it
    // has changed nothing, so the wide form can start from the same history and position.
    if (block == nullptr && history.wideBlocksLeft == 0 &&
        blockKernel.load(std::memory_order_relaxed)(samples, history.values, p, layout, destination)) {
        return;
    }
    int32_t wide[32];
    // Saturated samples have lost their true size, so they are converted again from the floats;
    // otherwise the 16-bit values are exact and are just widened.
    for (int s = 0; s < 32; ++s) wide[s] = block ? convertSubbandSampleWide(block[s]) : samples[s];
    synthesiseWideBlock(wide, history, p, layout, destination);
}

}  // namespace

int32_t synthesiseFixedBlock(DecoderInstance& instance, const int16_t* samples, int channel,
                             int16_t* destination)
{
    PolyphaseSynthesis& synthesis = instance.synthesis.polyphase;
    // Taken before the position advances; the other way round, the first block after a restart
    // would be stored at position 64 instead of 0.
    takeRestart(synthesis);
    SynthesisHistory& history = synthesis.history[channel];
    const int32_t p = advancePosition(history);
    // The input is already 16-bit, so there is no float block to go back to and null is passed.
    synthesiseAt(history, p, samples, nullptr, synthesis.outputLayout, destination);
    return 0;
}

void synthesiseStereoBlock(DecoderInstance& instance, float* first, float* second, int16_t* destination,
                           bool halfRate)
{
    if (preciseSynthesisOn(instance))
        return synthesisePreciseStereoBlock(instance, first, second, destination, halfRate);
    PolyphaseSynthesis& synthesis = instance.synthesis.polyphase;
    const OutputLayout secondLayout = halfRate ? OutputLayout::HalfStereoSecond : OutputLayout::StereoSecond;
#if defined(__x86_64__)
    // Tests the selected kernel, not the processor, so selecting another form also turns off the
    // side-by-side path.
    if (blockKernel.load(std::memory_order_relaxed) == synthesiseHistoryAvx512) {
        const ConversionKernel convert = conversionKernel.load(std::memory_order_relaxed);
        // Both converted blocks must exist at once, so the first gets its own buffer while the
        // second uses synthesis.conversion.
        int16_t firstSamples[32];
        applyEqualiser(instance.synthesis.equaliser, first);
        const bool firstFits = convert(first, firstSamples);
        applyEqualiser(instance.synthesis.equaliser, second);
        const bool secondFits = convert(second, synthesis.conversion);
        takeRestart(synthesis);
        SynthesisHistory& firstHistory = synthesis.history[0];
        SynthesisHistory& secondHistory = synthesis.history[1];
        // Both positions advance exactly once, here. The fallback below reuses p0 and p1 and must
        // not advance them again.
        const int32_t p0 = advancePosition(firstHistory);
        const int32_t p1 = advancePosition(secondHistory);
        // Set before the early return, so that every path leaves the layout at the second
        // channel's.
        synthesis.outputLayout = secondLayout;
        if (firstFits && secondFits && firstHistory.wideBlocksLeft == 0 &&
            secondHistory.wideBlocksLeft == 0 &&
            synthesiseStereoAvx512(firstSamples, synthesis.conversion, firstHistory.values,
                                   secondHistory.values, p0, p1, halfRate, destination)) {
            return;
        }
        // Each channel now chooses its form by itself, so one oversized channel does not force the
        // other into the wide form. The first goes before the second, which interleaves with the
        // samples it staged.
        synthesiseAt(firstHistory, p0, firstSamples, firstFits ? nullptr : first,
                     halfRate ? OutputLayout::HalfStereoFirst : OutputLayout::StereoFirst, destination);
        synthesiseAt(secondHistory, p1, synthesis.conversion, secondFits ? nullptr : second, secondLayout,
                     destination);
        return;
    }
#endif
    // synthesiseBlock reads the layout from the instance, so it is set before each of the two
    // calls.
    synthesis.outputLayout = halfRate ? OutputLayout::HalfStereoFirst : OutputLayout::StereoFirst;
    synthesiseBlock(instance, first, 0, destination);
    synthesis.outputLayout = secondLayout;
    synthesiseBlock(instance, second, 1, destination);
}

void synthesiseBlock(DecoderInstance& instance, float* block, int channel, int16_t* destination)
{
    if (preciseSynthesisOn(instance)) return synthesisePreciseBlock(instance, block, channel, destination);
    // Equalises in place before the conversion, so the block handed on for the wide form holds the
    // same equalised values that were converted.
    applyEqualiser(instance.synthesis.equaliser, block);
    PolyphaseSynthesis& synthesis = instance.synthesis.polyphase;
    int16_t* x = synthesis.conversion;
    const bool fits = conversionKernel.load(std::memory_order_relaxed)(block, x);
    takeRestart(synthesis);
    SynthesisHistory& history = synthesis.history[channel];
    const int32_t p = advancePosition(history);
    synthesiseAt(history, p, x, fits ? nullptr : block, synthesis.outputLayout, destination);
}

}  // namespace velophon
