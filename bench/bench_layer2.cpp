// Layer II dequantisation and scaling of one granule of a real frame, with
// the decoder's table-driven dequantisation and the plain one.
#include <benchmark/benchmark.h>

#include "decode/layer2.h"
#include "stream_bytes.h"

namespace velophon::bench {
namespace {

template <void (*Dequantise)()>
void dequantiseGranule(benchmark::State& run)
{
    static const std::vector<uint8_t> bytes = loadBenchStream("music-192k-stereo.mp2");
    if (bytes.empty()) {
        run.SkipWithError("bench stream not found");
        return;
    }
    decodeFirstFrames(bytes, 400);
    int32_t granule = 0;
    for (auto _ : run) {
        Dequantise();
        scaleLayer2(granule / 4);
        benchmark::DoNotOptimize(state.synthesis.subbands.values);
        granule = (granule + 1) % 12;
    }
}
BENCHMARK(dequantiseGranule<dequantiseLayer2>)->Name("dequantiseGranule/factorTable");
BENCHMARK(dequantiseGranule<dequantiseLayer2BySample>)->Name("dequantiseGranule/bySample");

}  // namespace
}  // namespace velophon::bench
