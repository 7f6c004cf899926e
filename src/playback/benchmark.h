// SPDX-License-Identifier: MIT
// The decode benchmark: decodes a fixed number of slots on the caller's
// thread and writes them to a paused device, timing both phases.
#pragma once

#include <cstdint>

namespace velophon {

// The layout a host sees: five unsigned 32-bit values in this order.
struct BenchmarkResult {
    uint32_t unitsDecoded;
    uint32_t totalMs;
    uint32_t readMs;
    uint32_t decodeMs;
    uint32_t writeMs;
};

// 0 when it cannot run (not prepared, output running, device refused);
// otherwise the time at the end of the decoding phase.
uint32_t runBenchmark(BenchmarkResult* result);

}  // namespace velophon
