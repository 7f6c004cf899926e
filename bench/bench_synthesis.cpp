// SPDX-License-Identifier: MIT
// The fixed-point synthesis: the matrix, window and placement steps and whole
// blocks, in the reference and the fast forms.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "boundary/library_state.h"
#include "support/library_reset.h"
#include "synthesis/polyphase_synthesis.h"

namespace velophon::bench {
namespace {

// Music-like blocks: most energy in the low subbands.
std::vector<float> randomBlocks(int count)
{
    // The fixed seed gives every kernel the same blocks, so that differences in time come from the
    // kernels.
    std::mt19937 rng(5);
    std::normal_distribution<float> value(0.0f, 1.0f);
    std::vector<float> blocks(32 * static_cast<size_t>(count));
    for (int b = 0; b < count; ++b) {
        // The spread falls with the subband number: 0.3 in subband 0, 0.15 in subband 1 and about
        // 0.009 in subband 31.
        for (int s = 0; s < 32; ++s) blocks[32 * b + s] = value(rng) * 0.3f / static_cast<float>(1 + s);
    }
    return blocks;
}

// Converts the samples ahead of time, so that the kernels that take 16-bit input are timed without
// the conversion.
std::vector<int16_t> convertedBlocks(int count)
{
    const std::vector<float> blocks = randomBlocks(count);
    std::vector<int16_t> converted(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) converted[i] = convertSubbandSample(blocks[i]);
    return converted;
}

// Must stay even: stereoBlocks steps through the blocks in pairs and reads block b + 1 without
// wrapping.
constexpr int blockCount = 256;

void matrixReference(benchmark::State& run)
{
    const std::vector<int16_t> x = convertedBlocks(blockCount);
    // One block of 32 subband samples becomes 64 history values.
    int16_t v[64];
    int b = 0;
    for (auto _ : run) {
        computeHistoryValues(&x[32 * b], v);
        benchmark::DoNotOptimize(v);
        b = (b + 1) % blockCount;
    }
}
BENCHMARK(matrixReference);

void windowStep(benchmark::State& run, void (*kernel)(const int16_t*, int32_t, int16_t*))
{
    std::mt19937 rng(9);
    std::vector<int16_t> h(historySize);
    // The remainder is made a signed int before the subtraction, so 0 gives -4000 and 7999 gives
    // 3999.
    for (int16_t& value : h) value = static_cast<int16_t>(static_cast<int>(rng() % 8000) - 4000);
    int16_t y[32];
    int32_t p = 0;
    for (auto _ : run) {
        kernel(h.data(), p, y);
        benchmark::DoNotOptimize(y);
        // Moves on by 64 values and wraps with a mask, which works as a remainder only while
        // historySize is a power of two.
        p = (p + 64) & (historySize - 1);
    }
}
BENCHMARK_CAPTURE(windowStep, reference, windowHistoryReference);

// The block after the position update (matrix, history, window, placement).
void blockKernel(benchmark::State& run, BlockKernel kernel, uint32_t needs)
{
    // The reference form passes 0, as it needs no processor feature; the others name what their
    // instructions require.
    if (!cpuRuns(needs)) {
        run.SkipWithError("the processor (or VELOPHON_CPU) does not run this form");
        return;
    }
    const std::vector<int16_t> x = convertedBlocks(blockCount);
    // The history starts as zeros and is kept across iterations, so later blocks are windowed
    // together with earlier ones.
    std::vector<int16_t> h(historySize);
    int16_t out[64] = {};
    int b = 0;
    int32_t p = 0;
    for (auto _ : run) {
        kernel(&x[32 * b], h.data(), p, OutputLayout::StereoFirst, out);
        benchmark::DoNotOptimize(out);
        b = (b + 1) % blockCount;
        // The position runs downwards here. From 0 the subtraction gives -64, which the mask turns
        // into historySize - 64.
        p = (p - 64) & (historySize - 1);
    }
}
BENCHMARK_CAPTURE(blockKernel, reference, synthesiseHistoryReference, 0u);
#if defined(__x86_64__)
BENCHMARK_CAPTURE(blockKernel, sse2, synthesiseHistorySse2, uint32_t{cpuSse2});
BENCHMARK_CAPTURE(blockKernel, avx2, synthesiseHistoryAvx2, uint32_t{cpuAvx2});
BENCHMARK_CAPTURE(blockKernel, avx512, synthesiseHistoryAvx512,
                  uint32_t{cpuAvx512f | cpuAvx512bw | cpuAvx512vl | cpuAvx512vnni});

// Both channels of stereo blocks, one block of each per iteration.
void stereoKernel(benchmark::State& run, bool pair)
{
    if (!cpuRuns(cpuAvx512f | cpuAvx512bw | cpuAvx512vl | cpuAvx512vnni)) {
        run.SkipWithError("the processor (or VELOPHON_CPU) runs no avx512");
        return;
    }
    const std::vector<int16_t> x = convertedBlocks(blockCount);
    // Each channel needs a history of its own, because its output depends on its own earlier
    // blocks.
    std::vector<int16_t> h[2] = {std::vector<int16_t>(historySize), std::vector<int16_t>(historySize)};
    int16_t out[64] = {};
    int b = 0;
    int32_t p = 0;
    for (auto _ : run) {
        // The second channel takes the following block; the remainder matters at b = 255, where
        // that is block 0.
        const int16_t* second = &x[32 * ((b + 1) % blockCount)];
        if (pair) {
            // Both branches synthesise the same two blocks at the same position, so the times
            // compare one joint call with two single ones.
            synthesiseStereoAvx512(&x[32 * b], second, h[0].data(), h[1].data(), p, p, false, out);
        } else {
            synthesiseHistoryAvx512(&x[32 * b], h[0].data(), p, OutputLayout::StereoFirst, out);
            synthesiseHistoryAvx512(second, h[1].data(), p, OutputLayout::StereoSecond, out);
        }
        benchmark::DoNotOptimize(out);
        b = (b + 1) % blockCount;
        p = (p - 64) & (historySize - 1);
    }
}
BENCHMARK_CAPTURE(stereoKernel, two_calls, false);
BENCHMARK_CAPTURE(stereoKernel, pair, true);
#endif

void conversion(benchmark::State& run, ConversionKernel kernel)
{
    const std::vector<float> blocks = randomBlocks(blockCount);
    int16_t x[32];
    int b = 0;
    for (auto _ : run) {
        // Reads 32 floats and writes 32 values of 16 bits; no history is involved, so the order of
        // the blocks does not matter.
        kernel(&blocks[32 * b], x);
        benchmark::DoNotOptimize(x);
        b = (b + 1) % blockCount;
    }
}
BENCHMARK_CAPTURE(conversion, reference, convertBlockReference);
#if defined(__SSE2__)
BENCHMARK_CAPTURE(conversion, sse2, convertBlockSse2);
#endif

// Whole blocks from floats, stereo pairs as the drivers place them.
void stereoBlocks(benchmark::State& run)
{
    // synthesiseBlock works on the shared library state, unlike the kernels above with their local
    // histories, so what other benchmarks left there is reset first.
    restoreLoadState();
    std::vector<float> blocks = randomBlocks(blockCount);
    alignas(16) int16_t out[64];
    int b = 0;
    for (auto _ : run) {
        // The layout is passed through the state and not as an argument, so it has to be set
        // before each call; otherwise the second channel would be placed with the first one's
        // layout.
        state.synthesis.polyphase.outputLayout = OutputLayout::StereoFirst;
        synthesiseBlock(state, &blocks[32 * b], 0, out);
        state.synthesis.polyphase.outputLayout = OutputLayout::StereoSecond;
        // No wrap is needed: b is even and at most 254, so b + 1 is at most 255.
        synthesiseBlock(state, &blocks[32 * (b + 1)], 1, out);
        benchmark::DoNotOptimize(out);
        b = (b + 2) % blockCount;
    }
    // An item is one block of one channel, and each iteration makes two.
    run.SetItemsProcessed(2 * run.iterations());
}
BENCHMARK(stereoBlocks);

}  // namespace
}  // namespace velophon::bench
