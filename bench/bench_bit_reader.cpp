// SPDX-License-Identifier: MIT
// The bit reader and the sync search over the input ring, fed in 2048-byte
// chunks by the scripted system layer.
#include <benchmark/benchmark.h>

#include <random>

#include "input/bit_reader.h"
#include "input/frame_sync.h"
#include "input/input_ring.h"
#include "stream_bytes.h"

namespace velophon::bench {
namespace {

std::vector<uint8_t> randomBytes(size_t count)
{
    std::mt19937 rng(21);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(rng());
    return bytes;
}

// Starts reading the bytes from their first bit.
void startReading(const std::vector<uint8_t>& bytes)
{
    test::beginStream(bytes);
    refillInputRing(state.input);
    state.input.reader.primed = 1;
    state.input.reader.reloadPending = 0;
    reloadCache(state.input);
}

// Field widths as side information and Layer II samples use them.
void readFields(benchmark::State& run)
{
    static const std::vector<uint8_t> bytes = randomBytes(8 << 20);
    startReading(bytes);
    const int32_t widths[8] = {1, 4, 12, 2, 9, 3, 8, 5};
    int n = 0;
    uint64_t bits = 0;
    for (auto _ : run) {
        benchmark::DoNotOptimize(readBits(state.input, widths[n & 7]));
        bits += static_cast<uint64_t>(widths[n & 7]);
        ++n;
        if (endOfStreamSeen(state.input.ring)) {
            run.PauseTiming();
            startReading(bytes);
            run.ResumeTiming();
        }
    }
    run.SetBytesProcessed(static_cast<int64_t>(bits / 8));
}
BENCHMARK(readFields);

// Frame after frame of a real Layer II stream: the search from one sync field
// to the next, across every byte of the frames.
void syncSearch(benchmark::State& run)
{
    static const std::vector<uint8_t> bytes = loadBenchStream("music-192k-stereo.mp2");
    if (bytes.empty()) {
        run.SkipWithError("bench stream not found");
        return;
    }
    test::beginStream(bytes);
    int64_t found = 0;
    for (auto _ : run) {
        if (findSync(state.input) == 0) {
            run.PauseTiming();
            test::beginStream(bytes);
            run.ResumeTiming();
            continue;
        }
        ++found;
    }
    run.counters["syncs"] = static_cast<double>(found);
}
BENCHMARK(syncSearch);

}  // namespace
}  // namespace velophon::bench
