// SPDX-License-Identifier: MIT
// Layer III stereo processing of one granule (mid/side in the bench stream).
#include <benchmark/benchmark.h>

#include "layer3_frame_state.h"

namespace velophon::bench {
namespace {

void stereoGranule(benchmark::State& run)
{
    if (!prepareLayer3Granule(run)) return;
    for (auto _ : run) {
        processGranuleStereo(state, 1);
        benchmark::DoNotOptimize(state.decode.layer3.stereo.spectrum);
    }
}
BENCHMARK(stereoGranule);

}  // namespace
}  // namespace velophon::bench
