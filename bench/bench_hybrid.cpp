// SPDX-License-Identifier: MIT
// Layer III reordering, antialias and the hybrid filterbank of one granule and
// channel, and the inverse MDCT of one subband in both forms.
#include <benchmark/benchmark.h>

#include <random>

#include "decode/layer3_imdct.h"
#include "decode/layer3_imdct_vector.h"
#include "layer3_frame_state.h"
#include "platform/cpu_level.h"

namespace velophon::bench {
namespace {

// Times the Layer III stages that follow stereo processing, first on real decoded data and then as
// bare kernels on random input. The three granule benchmarks share the global decoder state:
// prepareLayer3Granule decodes frames into it before the timed loop, and the loop then repeats a
// single stage on what those frames left. The kernel benchmarks work on local arrays filled from a
// fixed seed, so the plain and vector forms of one transform get the same lines.
void reorderGranule(benchmark::State& run)
{
    // A plain return is enough here, because prepareLayer3Granule has already marked the run as
    // skipped.
    if (!prepareLayer3Granule(run)) return;
    for (auto _ : run) {
        reorderChannel(state, 1, 0);
        benchmark::DoNotOptimize(state.decode.layer3.reorder.spectrum);
    }
}
BENCHMARK(reorderGranule);

void antialiasGranule(benchmark::State& run)
{
    if (!prepareLayer3Granule(run)) return;
    for (auto _ : run) {
        antialiasChannel(state, 1, 0);
        benchmark::DoNotOptimize(state.decode.layer3.antialias.spectrum);
    }
}
BENCHMARK(antialiasGranule);

void hybridGranule(benchmark::State& run)
{
    if (!prepareLayer3Granule(run)) return;
    for (auto _ : run) {
        hybridChannel(state, 1, 0);
        benchmark::DoNotOptimize(state.decode.layer3.hybrid.output);
    }
}
BENCHMARK(hybridGranule);

void imdctSubband(benchmark::State& run, ImdctForm form, uint32_t blockType)
{
    std::mt19937 rng(3);
    std::normal_distribution<float> value(0.0f, 0.1f);
    // The transform turns 18 lines into 36 values, whose halves overlap with the neighbouring
    // granules. Adding that overlap is not part of this timing.
    float in[18], out[36];
    for (float& line : in) line = value(rng);
    for (auto _ : run) {
        form(in, out, blockType);
        benchmark::DoNotOptimize(out);
    }
}
// Block type 0 selects the long transform and 2 the short one; each is registered for both forms
// so that their times compare directly.
BENCHMARK_CAPTURE(imdctSubband, plain_long, imdct, 0u);
BENCHMARK_CAPTURE(imdctSubband, vector_long, imdctVector, 0u);
BENCHMARK_CAPTURE(imdctSubband, plain_short, imdct, 2u);
BENCHMARK_CAPTURE(imdctSubband, vector_short, imdctVector, 2u);
#if defined(__x86_64__)
// Only meaningful where the processor has AVX2.
BENCHMARK_CAPTURE(imdctSubband, avx2_long, imdctVectorAvx2, 0u);
BENCHMARK_CAPTURE(imdctSubband, avx2_short, imdctVectorAvx2, 2u);

// Two long subbands at once with their overlap (per call, not per subband).
void hybridLongPair(benchmark::State& run)
{
    // Checked before the kernel is called, since an AVX2 instruction faults on a processor without
    // it.
    if (!cpuRuns(cpuAvx2 | cpuFma)) {
        run.SkipWithError("the processor (or VELOPHON_CPU) runs no AVX2 and FMA");
        return;
    }
    std::mt19937 rng(3);
    std::normal_distribution<float> value(0.0f, 0.1f);
    // The overlap must start from defined values; zeros stand for silence before the first
    // granule.
    float in[2][18], out[2][18], kept[2][18] = {};
    for (auto& subband : in) {
        for (float& line : subband) line = value(rng);
    }
    for (auto _ : run) {
        hybridLongPairAvx2(in[0], in[1], out[0], out[1], kept[0], kept[1], 0, 0);
        benchmark::DoNotOptimize(out);
        // The overlap is a result as well as out, so both are kept from being optimised away.
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK(hybridLongPair);

// Four long subbands at once with their overlap (per call: twice the
// subbands of a hybridLongPair call).
void hybridLongQuad(benchmark::State& run)
{
    if (!cpuRuns(cpuAvx2 | cpuFma | cpuAvx512f | cpuAvx512vl)) {
        run.SkipWithError("the processor (or VELOPHON_CPU) runs no AVX-512");
        return;
    }
    std::mt19937 rng(3);
    std::normal_distribution<float> value(0.0f, 0.1f);
    float in[4][18], out[4][18], kept[4][18] = {};
    for (auto& subband : in) {
        for (float& line : subband) line = value(rng);
    }
    for (auto _ : run) {
        // The kernel takes flat pointers: the four rows lie one after another, so subband 1 starts
        // at float 18 and subband 3 at float 54.
        hybridLongQuadAvx512(&in[0][0], &out[0][0], &kept[0][0], 0);
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK(hybridLongQuad);

// One short subband with its overlap.
void hybridShort(benchmark::State& run)
{
    if (!cpuRuns(cpuAvx2 | cpuFma)) {
        run.SkipWithError("the processor (or VELOPHON_CPU) runs no AVX2 and FMA");
        return;
    }
    std::mt19937 rng(3);
    std::normal_distribution<float> value(0.0f, 0.1f);
    // Of the transform's 36 values, 18 go towards out and 18 wait in kept.
    float in[18], out[18], kept[18] = {};
    for (float& line : in) line = value(rng);
    for (auto _ : run) {
        hybridShortAvx2(in, out, kept);
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK(hybridShort);
#endif

}  // namespace
}  // namespace velophon::bench
