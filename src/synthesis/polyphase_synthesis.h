// SPDX-License-Identifier: MIT
// The fixed-point polyphase synthesis: one block of 32 subband samples of one
// channel becomes 32 PCM samples (16 at half rate), placed at a destination in
// the layout the drivers chose.
//
// Scale: subband 1.0 is 2^14 after conversion; the matrix keeps that scale, the
// window coefficients are scaled by 2^14 and the windowed sums divided by 2^13,
// so an output of 1.0 is full-scale 16-bit PCM.
//
// The 16-bit form holds values up to 2.0 and 32-bit sums. A block whose
// values would leave that range (a subband sample beyond 2.0, a butterfly
// that would saturate, a matrix sum that could wrap or a history value
// beyond 2.0) is synthesised by the wide form instead: 32-bit inputs and
// history values, 64-bit sums, and only the output clipped to 16 bits. The
// wide history of a channel stays in use until no block still in the
// window's reach holds a value beyond 16 bits.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "platform/cpu_level.h"

namespace velophon {

struct DecoderInstance;

// Where synthesiseFixedBlock puts its 32 outputs y[0..31]; h[m] = y[2m + 1].
enum class OutputLayout : int32_t {
    Mono = 0,              // slots 0..31 = y
    StereoFirst = 1,       // slots 8g..8g+3 = y[4g..4g+3], the rest left for the second channel
    StereoSecond = 2,      // interleaves y into the groups staged by StereoFirst
    MixSecond = 3,         // slot i = (slot i >> 1) + (y[i] >> 1)
    HalfMono = 4,          // slots 0..15 = h
    HalfStereoFirst = 5,   // as StereoFirst with h, 4 groups
    HalfStereoSecond = 6,  // as StereoSecond with h
    HalfMixSecond = 7,     // as MixSecond with h, 16 slots
};

constexpr int historySize = 1024;

// Blocks after one whose history values left 16 bits that still reach them
// through the window (the window spans 16 blocks of 64 values).
constexpr int32_t wideReach = historySize / 64 - 1;

struct SynthesisHistory {
    // Ring of matrix outputs; the newest 64 start at position, older blocks
    // follow at position + 64, + 128, ... modulo 1024. Aligned for the
    // vector forms' whole-register loads and stores.
    alignas(64) int16_t values[historySize] = {};
    int32_t position = 64;
    // While above 0, the channel's blocks run the wide form on wideValues,
    // the same ring at full width; values keeps each value saturated.
    int32_t wideBlocksLeft = 0;
    alignas(64) int32_t wideValues[historySize] = {};
};

struct PolyphaseSynthesis {
    SynthesisHistory history[2];
    // Raised by the host's stream operations, taken by the decoding thread:
    // the next block of either channel puts both positions back to 64.
    std::atomic<bool> restartPending{true};
    int16_t conversion[32] = {};
    OutputLayout outputLayout = OutputLayout::Mono;
};

// Equalises the block in place, converts it to 16 bits and synthesises it on
// history channel 0 or 1.
void synthesiseBlock(DecoderInstance& instance, float* block, int channel, int16_t* destination);
// Synthesises 32 16-bit subband samples on history channel 0 or 1. Returns 0.
int32_t synthesiseFixedBlock(DecoderInstance& instance, const int16_t* samples, int channel,
                             int16_t* destination);
// Both channels of a stereo block: the same as synthesiseBlock of first on
// channel 0 with layout StereoFirst (HalfStereoFirst at half rate), then of
// second on channel 1 with StereoSecond (HalfStereoSecond), leaving the
// output layout at the second; with the AVX-512 kernel the two blocks run
// side by side.
void synthesiseStereoBlock(DecoderInstance& instance, float* first, float* second, int16_t* destination,
                           bool halfRate);

// The steps, for the fast form and the tests.

// block value x 2^14, rounded to nearest (ties to even) and saturated to 16
// bits; NaN becomes 0.
int16_t convertSubbandSample(float value);
// The same at full width: limited to +-2^24 (1024.0), far beyond any
// decodable value, so that no wide sum can overflow.
int32_t convertSubbandSampleWide(float value);
// Whether the 16-bit form computes the block's history values exactly: no
// butterfly saturates, no matrix sum can leave 32 bits and every history
// value fits 16 bits. Checked as every vector form checks it: each pair of
// adjacent reduced inputs (t[2n], t[2n + 1]), (u[2n], u[2n + 1]) and the d
// pairs n and n + 4 together hold at most 32766 in magnitude, and every
// matrix sum lies in [-2^29, 2^29). A saturated butterfly always breaks the
// first rule; the first rule keeps every sum within 32 bits.
bool historyValuesFitSixteenBits(const int16_t* samples);
// The wide form of a block after the position update, on history at p:
// 64-bit matrix sums of the unsaturated butterflies, the history values at
// full width, the window in 64 bits and the outputs clipped to 16 bits.
void synthesiseWideBlock(const int32_t* samples, SynthesisHistory& history, int32_t p, OutputLayout layout,
                         int16_t* destination);
// V[0..63] of the 32 converted samples: butterflies, matrix and completion.
void computeHistoryValues(const int16_t* samples, int16_t* values);
// A windowed sum divided by 2^13 toward zero, saturated to 16 bits.
int16_t scaleWindowSum(int32_t sum);
// The window step: y[0..31] from history ring h whose newest block starts at
// p, following the arithmetic step by step.
void windowHistoryReference(const int16_t* h, int32_t p, int16_t* y);

// Places the 32 outputs y at destination by layout.
void placeOutput(OutputLayout layout, const int16_t* outputs, int16_t* destination);

// The block's steps after the position update, on history values h whose
// newest block starts at p: matrix, history store, window and placement.
// The reference form runs the reference matrix, the reference window step
// and placeOutput one after the other; the vector forms fuse them, with
// eight (SSE2), sixteen (AVX2) or 32 (AVX-512) 16-bit products per
// multiply-add, and give
// the same values and the same history. Each returns false, having stored
// and placed nothing, for a block that fails historyValuesFitSixteenBits:
// the caller then runs the wide form. synthesiseFixedBlock runs the form
// picked at load unless another is selected (tests).
using BlockKernel = bool (*)(const int16_t* samples, int16_t* h, int32_t p, OutputLayout layout,
                             int16_t* destination);
bool synthesiseHistoryReference(const int16_t* samples, int16_t* h, int32_t p, OutputLayout layout,
                                int16_t* destination);
#if defined(__SSE2__)
bool synthesiseHistorySse2(const int16_t* samples, int16_t* h, int32_t p, OutputLayout layout,
                           int16_t* destination);
#endif
#if defined(__x86_64__)
bool synthesiseHistoryAvx2(const int16_t* samples, int16_t* h, int32_t p, OutputLayout layout,
                           int16_t* destination);
// Needs AVX-512 F, BW, VL and VNNI.
bool synthesiseHistoryAvx512(const int16_t* samples, int16_t* h, int32_t p, OutputLayout layout,
                             int16_t* destination);
// The same for the two channels of a stereo block at once: the first block on
// its history and position, then the second on its own, placed as the
// layouts StereoFirst and StereoSecond (HalfStereoFirst and HalfStereoSecond
// at half rate) would place them one after the other. False, with nothing
// stored or placed, when either block fails historyValuesFitSixteenBits.
bool synthesiseStereoAvx512(const int16_t* first, const int16_t* second, int16_t* firstHistory,
                            int16_t* secondHistory, int32_t firstPosition, int32_t secondPosition,
                            bool halfRate, int16_t* destination);
#endif
// The forms of each step, plain first; the vector forms on x86-64 only.
// The default kernels are picked from them at load.
std::span<const CpuForm<BlockKernel>> blockKernelForms();
#ifdef VELOPHON_TEST_HOOKS  // the tests' static archive only
void selectBlockKernel(BlockKernel kernel);
#endif
BlockKernel defaultBlockKernel();

// The conversion step of synthesiseBlock for a whole block, in the reference
// form (convertSubbandSample per value) or with SSE2; synthesiseBlock runs the
// fastest unless another is selected. True when no scaled value reaches
// 32767.5 in magnitude, so none can saturate (NaN, which becomes 0, counts
// as fitting; -32768 itself is left to the wide form, which gives the same).
using ConversionKernel = bool (*)(const float* block, int16_t* samples);
bool convertBlockReference(const float* block, int16_t* samples);
#if defined(__SSE2__)
bool convertBlockSse2(const float* block, int16_t* samples);
#endif
std::span<const CpuForm<ConversionKernel>> conversionKernelForms();
#ifdef VELOPHON_TEST_HOOKS  // the tests' static archive only
void selectConversionKernel(ConversionKernel kernel);
#endif
ConversionKernel defaultConversionKernel();

}  // namespace velophon
