// SPDX-License-Identifier: MIT
// Layer II stages of a real frame: the sample reads of its twelve granules
// (field by field, and down the frame's read plan) and the dequantisation and
// scaling of one granule (the plain steps one after the other, and the fused
// pass in each form).
#include <benchmark/benchmark.h>

#include "decode/frame_header.h"
#include "decode/layer2.h"
#include "decode/layer2_dequantise_scale.h"
#include "decode/layer2_read_plan.h"
#include "input/bit_reader.h"
#include "stream_bytes.h"

namespace velophon::bench {
namespace {

const std::vector<uint8_t>& layer2Stream()
{
    static const std::vector<uint8_t> bytes = loadBenchStream("music-192k-stereo.mp2");
    return bytes;
}

// Decodes 400 frames, then frames until the next one lies well inside the
// ring (its reads then never refill it), and reads that frame's header,
// allocation and scale factors. Returns false when the stream is missing.
bool reachInnerFrame()
{
    if (layer2Stream().empty()) return false;
    decodeFirstFrames(layer2Stream(), 400);
    static int16_t area[2 * 2304];
    while (state.input.reader.wordIndex > 250) {
        state.synthesis.cursor.base = area;
        state.synthesis.cursor.valuesWritten = 0;
        if (decodeFrameFullRate(state) == 0) return false;
    }
    if (!findSync(state.input)) return false;
    parseFrameHeader(state);
    deriveFrameLayout(state);
    if (state.decode.frame.header.crcPresent) readCrcWord(state.input);
    readLayer2Allocation(state);
    readLayer2ScaleFactors(state);
    planLayer2Reads(state);
    prepareLayer2Scaling(state);
    return true;
}

template <void (*Read)(DecoderInstance&)>
void readFrameSamples(benchmark::State& run)
{
    if (!reachInnerFrame()) {
        run.SkipWithError("bench stream not found");
        return;
    }
    const BitReader start = state.input.reader;
    for (auto _ : run) {
        state.input.reader = start;
        for (int granule = 0; granule < 12; ++granule) Read(state);
        benchmark::DoNotOptimize(state.decode.layer12.sampleCodes);
    }
}
BENCHMARK(readFrameSamples<readLayer2Samples>)->Name("readFrameSamples/plain");
BENCHMARK(readFrameSamples<readLayer2PlannedSamples>)->Name("readFrameSamples/plan");

template <void (*Dequantise)(DecoderInstance&)>
void dequantiseThenScale(DecoderInstance& instance, int32_t part)
{
    Dequantise(instance);
    scaleLayer2(instance, part);
}

template <void (*Scale)(DecoderInstance&, int32_t)>
void dequantiseGranule(benchmark::State& run)
{
    if (!reachInnerFrame()) {
        run.SkipWithError("bench stream not found");
        return;
    }
    readLayer2PlannedSamples(state);
    int32_t granule = 0;
    for (auto _ : run) {
        Scale(state, granule / 4);
        benchmark::DoNotOptimize(state.synthesis.subbands.values);
        granule = (granule + 1) % 12;
    }
}
BENCHMARK(dequantiseGranule<dequantiseThenScale<dequantiseLayer2>>)->Name("dequantiseGranule/plain");
BENCHMARK(dequantiseGranule<dequantiseScaleLayer2Plain>)->Name("dequantiseGranule/fusedPlain");
BENCHMARK(dequantiseGranule<dequantiseScaleLayer2Sse2>)->Name("dequantiseGranule/fusedSse2");
BENCHMARK(dequantiseGranule<dequantiseScaleLayer2Avx2>)->Name("dequantiseGranule/fusedAvx2");

// The per-frame preparations of the planned reads and of the fused pass.
template <void (*Prepare)(DecoderInstance&)>
void prepareFrame(benchmark::State& run)
{
    if (!reachInnerFrame()) {
        run.SkipWithError("bench stream not found");
        return;
    }
    for (auto _ : run) {
        Prepare(state);
        benchmark::DoNotOptimize(state.decode.layer12);
    }
}
BENCHMARK(prepareFrame<planLayer2Reads>)->Name("prepareFrame/readPlan");
BENCHMARK(prepareFrame<prepareLayer2Scaling>)->Name("prepareFrame/scalingConstants");

}  // namespace
}  // namespace velophon::bench
