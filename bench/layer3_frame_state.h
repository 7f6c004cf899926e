// SPDX-License-Identifier: MIT
// A Layer III granule in the middle of a bench stream, for the spectrum stage
// benchmarks: the state its frame left, reused by every iteration.
#pragma once

#include <benchmark/benchmark.h>

#include "stream_bytes.h"

namespace velophon::bench {

// Decodes the first frames of the 128 kbit/s joint-stereo stream (mid/side,
// long and short blocks); false (and the benchmark skipped) when it is missing.
inline bool prepareLayer3Granule(benchmark::State& run, int64_t frames = 400)
{
    static const std::vector<uint8_t> bytes = loadBenchStream("music-128k-joint.mp3");
    if (bytes.empty()) {
        run.SkipWithError("bench stream not found");
        return false;
    }
    decodeFirstFrames(bytes, frames);
    return true;
}

}  // namespace velophon::bench
