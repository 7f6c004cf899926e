// SPDX-License-Identifier: MIT
#include "synthesis/precise_synthesis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "decode/decoder_instance.h"
#include "synthesis/precise_window.h"
#include "synthesis/subband_equaliser.h"

namespace velophon {

namespace {

// Maps NaN to 0 and clamps everything else, infinities included, to plus or minus
// preciseInputLimit. The kernel keeps values derived from each input in the history, so a single
// NaN let through would spoil the outputs of later blocks as well as this one.
float cleanInput(float value)
{
    // NaN is unequal to itself and fails both range comparisons below, so without this test it
    // would pass through the clamp unchanged.
    if (value != value) return 0.0f;
    value = value < -preciseInputLimit ? -preciseInputLimit : value;
    return value > preciseInputLimit ? preciseInputLimit : value;
}

}  // namespace

// Forms 33 fresh values V[16..48] in h from p on, mirrors them into the full 64, then windows them
// with older blocks still in the ring. h must hold historySize values, a power of two because the
// masks do the wrapping, and y receives 32 outputs.
void preciseHistoryPlain(const float* samples, float* h, int32_t p, float* y)
{
    const PreciseTables& tables = preciseTables();
    float x[32];
    for (int i = 0; i < 32; ++i) x[i] = cleanInput(samples[i]);

    // One butterfly stage: odd V from the differences, even V from the sums.
    float s[16], d[16];
    // Pairing x[k] with x[31 - k] leaves 16 products per matrix row instead of 32; for example
    // s[3] and d[3] both come from x[3] and x[28].
    for (int k = 0; k < 16; ++k) {
        s[k] = x[k] + x[31 - k];
        d[k] = x[k] - x[31 - k];
    }

    float* v = h + p;  // p is a multiple of 64: the block does not wrap
    for (int r = 0; r < 32; ++r) {
        // Row r produces V[17 + r], so even r means an odd V: r = 0 gives V[17] from d, r = 1
        // gives V[18] from s, r = 31 gives V[48] from s.
        const float* z = (r & 1) == 0 ? d : s;
        float sum = tables.rows[r][0] * z[0];
        // Float addition is not associative, so summing in another order can change the last bits
        // of the result.
        for (int k = 1; k < 16; ++k) sum = sum + tables.rows[r][k] * z[k];
        v[17 + r] = sum;
    }
    // The other values by the matrix's symmetries.
    v[16] = 0.0f;
    // Reads V[17..32], which the row loop has just filled, so it has to come after that loop: v[0]
    // = -v[32] and v[15] = -v[17].
    for (int n = 0; n < 16; ++n) v[n] = -v[32 - n];
    // Starts at n = 1 because V[48] is already computed; v[49] copies v[47] and v[63] copies
    // v[33].
    for (int n = 1; n < 16; ++n) v[48 + n] = v[48 - n];

    // The window: two sums of eight products each, in ascending k, then added.
    const float* window = tables.window;
    // Larger offsets from p are older blocks. At k = 0 the first sum reads this block's V[j],
    // while the second reads p + 96 + j, in the upper half of the block before it. For j = 5, k =
    // 1 the history offsets are 133 and 229 and the coefficients window[69] and window[101].
    for (int j = 0; j < 32; ++j) {
        float first = h[(p + j) & (historySize - 1)] * window[j];
        float second = h[(p + 96 + j) & (historySize - 1)] * window[32 + j];
        for (int k = 1; k < 8; ++k) {
            first = first + h[(p + j + 128 * k) & (historySize - 1)] * window[64 * k + j];
            second = second + h[(p + 96 + j + 128 * k) & (historySize - 1)] * window[64 * k + 32 + j];
        }
        y[j] = first + second;
    }
}

// Clamps before the cast, because converting a float outside the int32_t range is undefined. With
// the 16-bit range, 1.0 scales to 32768 and becomes 32767, while -1.0 gives exactly -32768.
// nearbyint follows the current rounding mode; in the default one ties go to even, so 2.5 gives 2
// and 3.5 gives 4.
void convertPrecisePlain(const float* y, float scale, float low, float high, int32_t* values)
{
    for (int j = 0; j < 32; ++j) {
        float scaled = y[j] * scale;
        scaled = scaled < low ? low : scaled;
        scaled = scaled > high ? high : scaled;
        values[j] = static_cast<int32_t>(std::nearbyint(scaled));
    }
}

namespace {

// Each entry pairs a kernel with the processor feature it needs. The plain form needs none and is
// the only entry outside x86-64.
constexpr CpuForm<PreciseKernel> kernelForms[] = {
    {"plain", 0, preciseHistoryPlain},
#if defined(__x86_64__)
    {"sse2", cpuSse2, preciseHistorySse2},
    {"avx2", cpuAvx2, preciseHistoryAvx2},
    {"avx512", cpuAvx512f, preciseHistoryAvx512},
#endif
};

constexpr CpuForm<PreciseConversion> conversionForms[] = {
    {"plain", 0, convertPrecisePlain},
#if defined(__x86_64__)
    {"sse2", cpuSse2, convertPreciseSse2},
#endif
};

PreciseKernel fastestPreciseKernel()
{
    return pickCpuForm<PreciseKernel>(kernelForms);
}

PreciseConversion fastestPreciseConversion()
{
    return pickCpuForm<PreciseConversion>(conversionForms);
}

// Chosen once during static initialisation and shared by all decoder instances. Relaxed loads are
// enough because the pointer leads only to code, not to data another thread must have finished
// writing.
std::atomic<PreciseKernel> preciseKernel{fastestPreciseKernel()};
std::atomic<PreciseConversion> preciseConversion{fastestPreciseConversion()};

struct FormatRange {
    float scale, low, high;
};

// Only the integer formats get here, since formatValues returns early for F32. The upper limit is
// one below the scale because two's complement has no positive full-scale value; both limits are
// exact as floats.
FormatRange rangeOf(SampleFormat format)
{
    if (format == SampleFormat::S24) return {8388608.0f, -8388608.0f, 8388607.0f};
    return {32768.0f, -32768.0f, 32767.0f};
}

// The format's values of y[0..31]: integers for S16 and S24, the floats
// themselves (as their bits) for F32.
void formatValues(SampleFormat format, const float* y, int32_t* values)
{
    if (format == SampleFormat::F32) {
        std::memcpy(values, y, 32 * sizeof(float));
        return;
    }
    const FormatRange range = rangeOf(format);
    preciseConversion.load(std::memory_order_relaxed)(y, range.scale, range.low, range.high, values);
}

// One value into slot i of the destination, or averaged with what is there.
void storeValue(SampleFormat format, void* destination, int i, int32_t value)
{
    // S24 and F32 share the 32-bit branch: a float arrives here as its bits and must not be
    // converted.
    if (format == SampleFormat::S16) {
        static_cast<int16_t*>(destination)[i] = static_cast<int16_t>(value);
    } else {
        static_cast<int32_t*>(destination)[i] = value;
    }
}

// The slot must already hold the first channel's value in the same format. The integer averages
// round toward minus infinity, so -3 and 0 give -2. Neither sum overflows: 16-bit operands are
// promoted to int, and S24 values stay within 24 bits of a 32-bit slot until finishFilledValues
// packs them.
void mixValue(SampleFormat format, void* destination, int i, int32_t value)
{
    switch (format) {
        case SampleFormat::S16: {
            int16_t& slot = static_cast<int16_t*>(destination)[i];
            slot = static_cast<int16_t>((slot + value) >> 1);
            break;
        }
        case SampleFormat::S24: {
            int32_t& slot = static_cast<int32_t*>(destination)[i];
            slot = (slot + value) >> 1;
            break;
        }
        case SampleFormat::F32: {
            float& slot = static_cast<float*>(destination)[i];
            float y;
            // The value carries a float's bits, so it is copied back into a float before
            // averaging.
            std::memcpy(&y, &value, sizeof y);
            slot = (slot + y) * 0.5f;
            break;
        }
    }
}

}  // namespace

std::span<const CpuForm<PreciseKernel>> preciseKernelForms()
{
    return kernelForms;
}

std::span<const CpuForm<PreciseConversion>> preciseConversionForms()
{
    return conversionForms;
}

#ifdef VELOPHON_TEST_HOOKS
// Replaces the kernel for all instances, each from its next block, as the pointer is loaded anew
// for every block.
void selectPreciseKernel(PreciseKernel kernel)
{
    preciseKernel.store(kernel, std::memory_order_relaxed);
}
#endif

// Picks again from the table instead of reading the current pointer, so an earlier
// selectPreciseKernel does not affect the answer.
PreciseKernel defaultPreciseKernel()
{
    return fastestPreciseKernel();
}

#ifdef VELOPHON_TEST_HOOKS
void selectPreciseConversion(PreciseConversion conversion)
{
    preciseConversion.store(conversion, std::memory_order_relaxed);
}
#endif

PreciseConversion defaultPreciseConversion()
{
    return fastestPreciseConversion();
}

// Slots are counted in values, not bytes. The stereo layouts write only their own channel's slots
// and leave the other's untouched, so two calls fill one interleaved block.
void placePrecise(SampleFormat format, OutputLayout layout, const float* y, void* destination)
{
    int32_t values[32];
    formatValues(format, y, values);
    switch (layout) {
        case OutputLayout::Mono:
            for (int i = 0; i < 32; ++i) storeValue(format, destination, i, values[i]);
            break;
        case OutputLayout::StereoFirst:
        case OutputLayout::StereoSecond: {
            const int channel = layout == OutputLayout::StereoSecond ? 1 : 0;
            for (int i = 0; i < 32; ++i) storeValue(format, destination, 2 * i + channel, values[i]);
            break;
        }
        case OutputLayout::MixSecond:
            for (int i = 0; i < 32; ++i) mixValue(format, destination, i, values[i]);
            break;
        case OutputLayout::HalfMono:
            // Half rate keeps the odd outputs: slot 3 takes values[7].
            for (int m = 0; m < 16; ++m) storeValue(format, destination, m, values[2 * m + 1]);
            break;
        case OutputLayout::HalfStereoFirst:
        case OutputLayout::HalfStereoSecond: {
            const int channel = layout == OutputLayout::HalfStereoSecond ? 1 : 0;
            for (int m = 0; m < 16; ++m) storeValue(format, destination, 2 * m + channel, values[2 * m + 1]);
            break;
        }
        case OutputLayout::HalfMixSecond:
            for (int m = 0; m < 16; ++m) mixValue(format, destination, m, values[2 * m + 1]);
            break;
    }
}

void placePreciseStereo(SampleFormat format, const float* first, const float* second, bool halfRate,
                        void* destination)
{
    int32_t a[32], b[32];
    formatValues(format, first, a);
    formatValues(format, second, b);
    const int count = halfRate ? 16 : 32;
    const int step = halfRate ? 2 : 1;
    // Source index is step * i + offset: for i = 3 that is output 3 at full rate and output 7 at
    // half rate, placed in slots 6 and 7 either way.
    const int offset = halfRate ? 1 : 0;
    if (format == SampleFormat::S16) {
        int16_t* out = static_cast<int16_t*>(destination);
        for (int i = 0; i < count; ++i) {
            out[2 * i] = static_cast<int16_t>(a[step * i + offset]);
            out[2 * i + 1] = static_cast<int16_t>(b[step * i + offset]);
        }
        return;
    }
    int32_t* out = static_cast<int32_t*>(destination);
    for (int i = 0; i < count; ++i) {
        out[2 * i] = a[step * i + offset];
        out[2 * i + 1] = b[step * i + offset];
    }
}

void setPreciseSynthesis(DecoderInstance& instance, bool on)
{
    PreciseSynthesis& precise = instance.synthesis.precise;
    // The exchange returns the previous state, so only a change from off to on asks for a cleared
    // history; switching on twice does not interrupt the sound. The clearing itself waits for the
    // next block, in takePreciseRestart.
    const int32_t before = precise.enabled.exchange(on ? 1 : 0, std::memory_order_acq_rel);
    if (on && before == 0) precise.clearPending.store(true, std::memory_order_release);
}

bool preciseSynthesisOn(DecoderInstance& instance)
{
    const PreciseSynthesis& precise = instance.synthesis.precise;
    // S24 and F32 count as on even when the switch is off.
    return precise.enabled.load(std::memory_order_relaxed) != 0 || precise.format != SampleFormat::S16;
}

// Only records the request; the format in use changes in takeRequestedFormat. An unsupported bit
// count returns false and leaves an earlier request standing.
bool requestSampleFormat(DecoderInstance& instance, int32_t bits)
{
    SampleFormat format;
    switch (bits) {
        case 16:
            format = SampleFormat::S16;
            break;
        case 24:
            format = SampleFormat::S24;
            break;
        case 32:
            format = SampleFormat::F32;
            break;
        default:
            return false;
    }
    instance.synthesis.precise.requestedFormat.store(static_cast<int32_t>(format), std::memory_order_relaxed);
    return true;
}

SampleFormat takeRequestedFormat(DecoderInstance& instance)
{
    PreciseSynthesis& precise = instance.synthesis.precise;
    const auto format = static_cast<SampleFormat>(precise.requestedFormat.load(std::memory_order_relaxed));
    // Coming from the fixed-point synthesis, the precise one starts from silence.
    if (format != SampleFormat::S16 && !preciseSynthesisOn(instance)) {
        precise.clearPending.store(true, std::memory_order_release);
    }
    // Must stay below the test above: preciseSynthesisOn reads this field, and once it held S24 or
    // F32 the test would find the synthesis already on and never ask for the clear.
    precise.format = format;
    return format;
}

// The cursor counts 16-bit units, but S24 and F32 values take four bytes while being placed. A
// destination 64 units past base therefore becomes byte 256, not 128, and the buffer needs room
// for four bytes per value.
void* valueAddress(DecoderInstance& instance, int16_t* destination)
{
    const SampleFormat format = instance.synthesis.precise.format;
    if (format == SampleFormat::S16) return destination;
    int16_t* base = instance.synthesis.cursor.base;
    return reinterpret_cast<uint8_t*>(base) + 4 * (destination - base);
}

uint32_t finishFilledValues(DecoderInstance& instance, int16_t* area, int32_t values)
{
    if (instance.synthesis.precise.format == SampleFormat::S24) {
        // Front to back: value i's 3 bytes never reach past its own container.
        uint8_t* bytes = reinterpret_cast<uint8_t*>(area);
        // Value i moves from bytes 4i..4i + 3 to 3i..3i + 2, lowest byte first. Going backwards,
        // value 2 would overwrite byte 6 of value 1 before that was read. Run this only once all
        // channels are placed, since storing and mixing expect four-byte slots.
        for (int32_t i = 0; i < values; ++i) {
            int32_t value;
            std::memcpy(&value, bytes + 4 * i, 4);
            const uint32_t bits = static_cast<uint32_t>(value);
            bytes[3 * i] = static_cast<uint8_t>(bits);
            bytes[3 * i + 1] = static_cast<uint8_t>(bits >> 8);
            bytes[3 * i + 2] = static_cast<uint8_t>(bits >> 16);
        }
    }
    return filledBytes(instance, values);
}

uint32_t filledBytes(DecoderInstance& instance, int32_t values)
{
    return static_cast<uint32_t>(storedBytesPerValue(instance.synthesis.precise.format)) *
           static_cast<uint32_t>(values);
}

namespace {

void takePreciseRestart(DecoderInstance& instance)
{
    PreciseSynthesis& precise = instance.synthesis.precise;
    // The relaxed load spares the common case an atomic write per block. The acquire exchange
    // pairs with the release stores that set the flag and consumes the request once.
    if (precise.clearPending.load(std::memory_order_relaxed) &&
        precise.clearPending.exchange(false, std::memory_order_acquire)) {
        for (PreciseHistory& history : precise.history)
            std::fill(std::begin(history.values), std::end(history.values), 0.0f);
    }
    PolyphaseSynthesis& fixed = instance.synthesis.polyphase;
    if (fixed.restartPending.load(std::memory_order_relaxed) &&
        fixed.restartPending.exchange(false, std::memory_order_acquire)) {
        // The positions of both syntheses, so a switch later starts in step.
        for (SynthesisHistory& history : fixed.history) history.position = 64;
        // Only positions are reset here, not the stored values. runPreciseKernel steps down by 64
        // before use, so the next block lands at 0.
        for (PreciseHistory& history : instance.synthesis.precise.history) history.position = 64;
    }
}

// Runs the kernel on channel's history: the new block 64 below the last.
void runPreciseKernel(DecoderInstance& instance, const float* block, int channel, float* y)
{
    PreciseHistory& history = instance.synthesis.precise.history[channel];
    // From 0 the mask wraps -64 to historySize - 64, so the position stays a multiple of 64 as the
    // kernel requires.
    history.position = (history.position - 64) & (historySize - 1);
    preciseKernel.load(std::memory_order_relaxed)(block, history.values, history.position, y);
}

}  // namespace

void synthesisePreciseBlock(DecoderInstance& instance, float* block, int channel, int16_t* destination)
{
    applyEqualiser(instance.synthesis.equaliser, block);
    // Has to precede the kernel, so that a pending clear or reset position already applies to this
    // block.
    takePreciseRestart(instance);
    alignas(32) float y[32];
    runPreciseKernel(instance, block, channel, y);
    placePrecise(instance.synthesis.precise.format, instance.synthesis.polyphase.outputLayout, y,
                 valueAddress(instance, destination));
}

void synthesisePreciseStereoBlock(DecoderInstance& instance, float* first, float* second,
                                  int16_t* destination, bool halfRate)
{
    applyEqualiser(instance.synthesis.equaliser, first);
    applyEqualiser(instance.synthesis.equaliser, second);
    // Taken once before both channels, so they restart on the same block.
    takePreciseRestart(instance);
    alignas(32) float left[32], right[32];
    runPreciseKernel(instance, first, 0, left);
    runPreciseKernel(instance, second, 1, right);
    placePreciseStereo(instance.synthesis.precise.format, left, right, halfRate,
                       valueAddress(instance, destination));
    // Placement above does not use this field; it is left as it would stand after the second
    // channel of a pair placed one at a time.
    instance.synthesis.polyphase.outputLayout =
        halfRate ? OutputLayout::HalfStereoSecond : OutputLayout::StereoSecond;
}

}  // namespace velophon
