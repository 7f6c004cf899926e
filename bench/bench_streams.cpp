// SPDX-License-Identifier: MIT
// Whole bench streams decoded in memory through the frame drivers: the
// decoder's own cost, without file reads or the WAVE writer.
#include <benchmark/benchmark.h>

#include "stream_bytes.h"

namespace velophon::bench {
namespace {

void decodeStreamBenchmark(benchmark::State& run, const char* name, FrameDriver driver, double valueRate)
{
    const std::vector<uint8_t> bytes = loadBenchStream(name);
    if (bytes.empty()) {
        run.SkipWithError("bench stream not found");
        return;
    }
    StreamRun last;
    for (auto _ : run) {
        last = decodeWholeStream(bytes, driver);
        benchmark::DoNotOptimize(last);
    }
    // valueRate: 16-bit values placed per second of audio.
    const double seconds = static_cast<double>(last.values) / valueRate;
    run.counters["frames"] = static_cast<double>(last.frames);
    run.counters["x_real_time"] =
        benchmark::Counter(seconds * static_cast<double>(run.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(decodeStreamBenchmark, music_128k_joint_mp3, "music-128k-joint.mp3", decodeFrameFullRate,
                  2 * 44100.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeStreamBenchmark, music_320k_stereo_mp3, "music-320k-stereo.mp3", decodeFrameFullRate,
                  2 * 44100.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeStreamBenchmark, music_192k_stereo_mp2, "music-192k-stereo.mp2", decodeFrameFullRate,
                  2 * 44100.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeStreamBenchmark, music_128k_joint_mp3_half_rate, "music-128k-joint.mp3",
                  decodeFrameHalfRate, 2 * 22050.0)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velophon::bench
