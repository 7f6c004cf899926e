// SPDX-License-Identifier: MIT
// The system layer's open of a one-hour file: finding its audio and walking
// every frame header into the index that gives its duration and its seeks.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lombrix.h"

namespace velophon::bench {
namespace {

// One hour of MPEG-1 Layer III at 128 kbit/s, 44.1 kHz: frames of 417 and
// 418 bytes as a constant-rate encoder spreads its padding, zero payload.
const std::string& hourFile()
{
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string name = std::string(base && *base ? base : "/tmp") + "/velophon-index-XXXXXX";
        std::vector<char> pattern(name.begin(), name.end());
        pattern.push_back('\0');
        const int fd = mkstemp(pattern.data());
        if (fd < 0) std::abort();
        constexpr long frames = 3600L * 44100 / 1152;
        std::vector<uint8_t> frame(418, 0);
        long carried = 0;
        std::vector<uint8_t> out;
        for (long k = 0; k < frames; ++k) {
            carried += 128000 * 1152 / 8 % 44100;  // the remainder a frame of 417 bytes leaves
            const bool padded = carried >= 44100;
            if (padded) carried -= 44100;
            frame[0] = 0xFF;
            frame[1] = 0xFB;
            frame[2] = static_cast<uint8_t>(0x90 | (padded ? 2 : 0));
            frame[3] = 0x44;
            out.insert(out.end(), frame.begin(), frame.begin() + (padded ? 418 : 417));
        }
        if (write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) std::abort();
        close(fd);
        // Removed at exit from a copy: the string itself is gone by then.
        static std::vector<char> removeAtExit;
        removeAtExit = pattern;
        std::atexit([] { std::remove(removeAtExit.data()); });
        return std::string(pattern.data());
    }();
    return path;
}

void openOneHour(benchmark::State& run)
{
    const std::string& path = hourFile();
    for (auto _ : run) {
        if (::sysOpenStream(path.c_str(), 0) <= 0) run.SkipWithError("the file did not open");
        benchmark::DoNotOptimize(::sysPassThrough(LOMBRIX_REQUEST_DURATION_MS, 0));
        ::sysCloseStream();
    }
}
BENCHMARK(openOneHour)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velophon::bench
