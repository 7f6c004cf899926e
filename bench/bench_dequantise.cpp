// SPDX-License-Identifier: MIT
// Layer III dequantisation of one granule and channel: line by line and band
// by band, on a granule of a real stream.
#include <benchmark/benchmark.h>

#include "decode/layer3_dequantise_bands.h"
#include "layer3_frame_state.h"

namespace velophon::bench {
namespace {

template <auto Form>
void dequantiseGranule(benchmark::State& run)
{
    if (!prepareLayer3Granule(run)) return;
    Layer3State& layer3 = state.decode.layer3;
    const int32_t rate = state.decode.frame.header.sampleRateIndex;
    for (auto _ : run) {
        Form(layer3.dequant.spectrum[1], layer3.quantized.values, layer3.sideInfo.granules[1][1],
             layer3.scaleFactors[1], rate, layer3.dequant.power);
        benchmark::DoNotOptimize(layer3.dequant.spectrum);
    }
}
BENCHMARK_TEMPLATE(dequantiseGranule, dequantise);
BENCHMARK_TEMPLATE(dequantiseGranule, dequantiseByBand);

}  // namespace
}  // namespace velophon::bench
