// The fixed-point polyphase synthesis: one block of 32 subband samples of one
// channel becomes 32 PCM samples (16 at half rate), placed at a destination in
// the layout the drivers chose.
//
// Scale: subband 1.0 is 2^14 after conversion; the matrix keeps that scale, the
// window coefficients are scaled by 2^14 and the windowed sums divided by 2^13,
// so an output of 1.0 is full-scale 16-bit PCM.
#pragma once

#include <atomic>
#include <cstdint>

namespace velophon {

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

struct SynthesisHistory {
    // Ring of matrix outputs; the newest 64 start at position, older blocks
    // follow at position + 64, + 128, ... modulo 1024. Aligned for the
    // vector forms' whole-register loads and stores.
    alignas(64) int16_t values[historySize] = {};
    int32_t position = 64;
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
void synthesiseBlock(float* block, int channel, int16_t* destination);
// Synthesises 32 16-bit subband samples on history channel 0 or 1. Returns 0.
int32_t synthesiseFixedBlock(const int16_t* samples, int channel, int16_t* destination);
// Both channels of a stereo block: the same as synthesiseBlock of first on
// channel 0 with layout StereoFirst (HalfStereoFirst at half rate), then of
// second on channel 1 with StereoSecond (HalfStereoSecond), leaving the
// output layout at the second; with the AVX-512 kernel the two blocks run
// side by side.
void synthesiseStereoBlock(float* first, float* second, int16_t* destination, bool halfRate);

// The steps, for the fast form and the tests.

// block value x 2^14, rounded to nearest (ties to even) and saturated to 16
// bits; NaN becomes 0.
int16_t convertSubbandSample(float value);
// V[0..63] of the 32 converted samples: butterflies, matrix and completion.
void computeHistoryValues(const int16_t* samples, int16_t* values);
// A windowed sum divided by 2^13 toward zero, saturated to 16 bits.
int16_t scaleWindowSum(int32_t sum);
// The window step: y[0..31] from history ring h whose newest block starts at
// p. The reference form follows the arithmetic step by step; the SSE2 form
// gives the same values with 16-bit multiply-adds. synthesiseFixedBlock runs
// the fastest one the processor has unless another is selected (tests).
using WindowKernel = void (*)(const int16_t* h, int32_t p, int16_t* y);
void windowHistoryReference(const int16_t* h, int32_t p, int16_t* y);
#if defined(__SSE2__)
void windowHistorySse2(const int16_t* h, int32_t p, int16_t* y);
#endif
void selectWindowKernel(WindowKernel kernel);
WindowKernel defaultWindowKernel();

// Places the 32 outputs y at destination by layout.
void placeOutput(OutputLayout layout, const int16_t* outputs, int16_t* destination);

// The block's steps after the position update, on history values h whose
// newest block starts at p: matrix, history store, window and placement.
// The reference form runs the reference matrix, the selected window kernel
// and placeOutput one after the other; the vector forms fuse them, with
// eight (SSE2), sixteen (AVX2) or 32 (AVX-512) 16-bit products per
// multiply-add, and give
// the same values and the same history. synthesiseFixedBlock runs the
// fastest form the processor has unless another is selected (tests).
using BlockKernel = void (*)(const int16_t* samples, int16_t* h, int32_t p, OutputLayout layout,
                             int16_t* destination);
void synthesiseHistoryReference(const int16_t* samples, int16_t* h, int32_t p, OutputLayout layout,
                                int16_t* destination);
#if defined(__SSE2__)
void synthesiseHistorySse2(const int16_t* samples, int16_t* h, int32_t p, OutputLayout layout,
                           int16_t* destination);
#endif
#if defined(__x86_64__)
// Only where __builtin_cpu_supports("avx2").
void synthesiseHistoryAvx2(const int16_t* samples, int16_t* h, int32_t p, OutputLayout layout,
                           int16_t* destination);
// Only where avx512SynthesisAvailable(): AVX-512 F, BW, VL and VNNI.
void synthesiseHistoryAvx512(const int16_t* samples, int16_t* h, int32_t p, OutputLayout layout,
                             int16_t* destination);
// The same for the two channels of a stereo block at once: the first block on
// its history and position, then the second on its own, placed as the
// layouts StereoFirst and StereoSecond (HalfStereoFirst and HalfStereoSecond
// at half rate) would place them one after the other.
void synthesiseStereoAvx512(const int16_t* first, const int16_t* second, int16_t* firstHistory,
                            int16_t* secondHistory, int32_t firstPosition, int32_t secondPosition, bool halfRate,
                            int16_t* destination);
bool avx512SynthesisAvailable();
#endif
void selectBlockKernel(BlockKernel kernel);
BlockKernel defaultBlockKernel();

// The conversion step of synthesiseBlock for a whole block, in the reference
// form (convertSubbandSample per value) or with SSE2; synthesiseBlock runs the
// fastest unless another is selected.
using ConversionKernel = void (*)(const float* block, int16_t* samples);
void convertBlockReference(const float* block, int16_t* samples);
#if defined(__SSE2__)
void convertBlockSse2(const float* block, int16_t* samples);
#endif
void selectConversionKernel(ConversionKernel kernel);
ConversionKernel defaultConversionKernel();

}  // namespace velophon
