// SPDX-License-Identifier: MIT
// The precise synthesis: the same subband blocks as the fixed-point
// synthesis, through a single-precision polyphase filterbank without
// saturation inside. Only the output is clipped, and not at all for float
// output. Every form (plain, SSE2, AVX2, AVX-512) performs the same IEEE operations in
// the same order on every value, so all give the same bits.
//
// Scale: subband 1.0 stays 1.0 through the matrix; the window is the
// standard's, so an output of 1.0 is full scale (32768 in 16 bits, 2^23 in
// 24 bits, 1.0 as float).
#pragma once

#include <atomic>
#include <cstdint>

#include "synthesis/polyphase_synthesis.h"

namespace velophon {

struct DecoderInstance;

enum class SampleFormat : int32_t {
    S16 = 0,  // signed 16-bit, 2 bytes a value
    S24 = 1,  // signed 24-bit in a 32-bit container (sign-extended), 4 bytes a value
    F32 = 2,  // 32-bit float, full scale 1.0, not clipped, 4 bytes a value
};

// Bytes of one value while the drivers place it.
constexpr int32_t bytesPerValue(SampleFormat format)
{
    return format == SampleFormat::S16 ? 2 : 4;
}

// Bytes of one value in a filled buffer, as files and devices take it:
// 24-bit values are packed into 3 bytes once the buffer is filled.
constexpr int32_t storedBytesPerValue(SampleFormat format)
{
    return format == SampleFormat::S16 ? 2 : format == SampleFormat::S24 ? 3 : 4;
}

constexpr int32_t bitsPerSampleOf(SampleFormat format)
{
    return format == SampleFormat::S16 ? 16 : format == SampleFormat::S24 ? 24 : 32;
}

struct PreciseHistory {
    // Ring of matrix outputs as in the fixed-point synthesis: the newest 64
    // start at position, older blocks follow 64 apart, modulo 1024.
    alignas(64) float values[historySize] = {};
    int32_t position = 64;
};

struct PreciseSynthesis {
    // Set by the host (command 31), read by the decoding thread before every
    // block: non-zero runs the precise synthesis instead of the fixed-point one.
    std::atomic<int32_t> enabled{0};
    // Raised when the host switches the precise synthesis on: the decoding
    // thread clears the histories before its next block, so the switch starts
    // from silence instead of from values left by an earlier stretch.
    std::atomic<bool> clearPending{false};
    // The output format the host asked for (command 36), taken into format
    // when the output format is set (PreparePlayback).
    std::atomic<int32_t> requestedFormat{0};
    // What the synthesis places. In the 4-byte formats the PCM area holds 4
    // bytes a value: the drivers still count values from the cursor's base,
    // and value i lies at byte 4i. A format other than S16 runs the precise
    // synthesis whatever command 31 says, as only it produces such values.
    SampleFormat format = SampleFormat::S16;
    PreciseHistory history[2];
};

// Subband values beyond +-2^15 (far past anything that does not clip) are
// held there, and NaN becomes 0, so the history stays finite whatever the
// equaliser or a damaged stream delivers.
constexpr float preciseInputLimit = 32768.0f;

// The host's switch (command 31) and the drivers' test of it.
void setPreciseSynthesis(DecoderInstance& instance, bool on);
bool preciseSynthesisOn(DecoderInstance& instance);

// Command 36: 16, 24 or 32 (float) bits a sample from the next
// PreparePlayback on; false (and nothing changed) for any other value.
bool requestSampleFormat(DecoderInstance& instance, int32_t bits);
// Takes the requested format as the output format.
SampleFormat takeRequestedFormat(DecoderInstance& instance);

// The address of the value that the drivers' destination pointer counts
// (in 16-bit units from the cursor's base), in the current format.
void* valueAddress(DecoderInstance& instance, int16_t* destination);
// After a fill of `values` values at area: 24-bit values packed from their
// 32-bit containers into 3 bytes each, in place. Returns the bytes the
// filled values now take.
uint32_t finishFilledValues(DecoderInstance& instance, int16_t* area, int32_t values);
// The bytes that `values` filled values take.
uint32_t filledBytes(DecoderInstance& instance, int32_t values);

// Equalises the block in place and synthesises it on history channel 0 or 1,
// placing it in the current output layout and format.
void synthesisePreciseBlock(DecoderInstance& instance, float* block, int channel, int16_t* destination);
// Both channels of a stereo block, interleaved at destination, first
// channel first; leaves the output layout at StereoSecond (HalfStereoSecond).
void synthesisePreciseStereoBlock(DecoderInstance& instance, float* first, float* second,
                                  int16_t* destination, bool halfRate);

// The block's steps after the position update, on history h whose newest
// block starts at p: input clean-up, butterflies, matrix, history store and
// window, giving y[0..31] at full scale 1.0. The plain form follows the
// arithmetic value by value; the vector forms run four or eight values side
// by side with the same operations in the same order.
using PreciseKernel = void (*)(const float* samples, float* h, int32_t p, float* y);
void preciseHistoryPlain(const float* samples, float* h, int32_t p, float* y);
#if defined(__SSE2__)
void preciseHistorySse2(const float* samples, float* h, int32_t p, float* y);
#endif
#if defined(__x86_64__)
void preciseHistoryAvx2(const float* samples, float* h, int32_t p, float* y);
// Needs AVX-512 F.
void preciseHistoryAvx512(const float* samples, float* h, int32_t p, float* y);
#endif
// The forms, plain first; the vector forms on x86-64 only. The default is
// picked from them at load.
std::span<const CpuForm<PreciseKernel>> preciseKernelForms();
#ifdef VELOPHON_TEST_HOOKS  // the tests' static archive only
void selectPreciseKernel(PreciseKernel kernel);
#endif
PreciseKernel defaultPreciseKernel();

// y[0..31] to integer values: y x scale, clipped to [low, high], rounded to
// nearest (ties to even). 16 bits: scale 2^15, -32768..32767; 24 bits:
// scale 2^23, -2^23..2^23 - 1.
using PreciseConversion = void (*)(const float* y, float scale, float low, float high, int32_t* values);
void convertPrecisePlain(const float* y, float scale, float low, float high, int32_t* values);
#if defined(__SSE2__)
void convertPreciseSse2(const float* y, float scale, float low, float high, int32_t* values);
#endif
std::span<const CpuForm<PreciseConversion>> preciseConversionForms();
#ifdef VELOPHON_TEST_HOOKS  // the tests' static archive only
void selectPreciseConversion(PreciseConversion conversion);
#endif
PreciseConversion defaultPreciseConversion();

// Places y[0..31] at destination (in format's values) by layout. Stereo
// layouts write every other value (first channel the even ones); the mixing
// layouts average with the value there, rounding toward minus infinity in
// the integer formats.
void placePrecise(SampleFormat format, OutputLayout layout, const float* y, void* destination);
// Both channels at once, interleaved.
void placePreciseStereo(SampleFormat format, const float* first, const float* second, bool halfRate,
                        void* destination);

}  // namespace velophon
