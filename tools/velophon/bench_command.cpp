// SPDX-License-Identifier: MIT
// bench: the library's built-in benchmark over the whole stream, repeated
// on short streams until the measurement is long enough to mean something.
#include <cstdio>

#include "commands.h"
#include "messages.h"
#include "stream_session.h"
#include "terminal.h"
#include "velophon.h"

namespace velophon::player {

namespace {

// Passes over the stream continue until this much time was measured.
constexpr uint64_t minimumMeasuredMs = 1000;
constexpr int maximumPasses = 200;
// Every unit decodes 1152 samples of the stream: one Layer II or III frame, or three Layer I frames.
constexpr uint64_t samplesPerUnit = 1152;

struct Totals {
    uint64_t units = 0, totalMs = 0, readMs = 0, decodeMs = 0, writeMs = 0;
    int passes = 0;
};

double share(uint64_t part, uint64_t whole)
{
    return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

}  // namespace

int runBench(const PlayerOptions& options)
{
    chooseOutputDevice(options);
    const char* deviceName = options.device ? options.device->c_str() : "default";
    Totals totals;
    StreamParameters parameters;
    while (totals.passes < maximumPasses && totals.totalMs < minimumMeasuredMs) {
        StreamSession session;
        if (!session.open(options.input)) return exitFailure;
        session.applySettings(options);
        if (!session.prepare(deviceName)) return stopSignalled() ? exitInterrupted : exitFailure;
        parameters = session.parameters();
        // Command 25 decodes a few dozen buffers from where the stream stands; go on to the end.
        while (Control(VELOPHON_CMD_END_REACHED, 0) == 0) {
            if (stopSignalled()) return exitInterrupted;
            VelophonBenchmarkResult result{};
            if (Control(VELOPHON_CMD_BENCHMARK, reinterpret_cast<intptr_t>(&result)) == 0) {
                return reportError("the benchmark could not open the output device '%s'", deviceName);
            }
            totals.units += result.unitsDecoded;
            totals.totalMs += result.totalMs;
            totals.readMs += result.readMs;
            totals.decodeMs += result.decodeMs;
            totals.writeMs += result.writeMs;
        }
        ++totals.passes;
        if (totals.units == 0) return reportError("'%s' decodes to no audio", options.input.c_str());
    }

    const double audioSeconds = static_cast<double>(totals.units * samplesPerUnit) / parameters.sampleRateHz;
    std::printf("stream: %s, Layer %s, %d Hz, %s, %d kbit/s\n", options.input.c_str(),
                layerName(parameters.layer), static_cast<int>(parameters.sampleRateHz),
                modeName(parameters.mode), static_cast<int>(parameters.bitRateKbps));
    std::printf("decoded: %.2f s of audio in %d pass%s, %llu ms\n", audioSeconds, totals.passes,
                totals.passes == 1 ? "" : "es", static_cast<unsigned long long>(totals.totalMs));
    if (totals.totalMs > 0) {
        std::printf("speed: %.0fx real time (decoding alone %.0fx)\n",
                    audioSeconds * 1000.0 / static_cast<double>(totals.totalMs),
                    totals.decodeMs + totals.readMs > 0
                        ? audioSeconds * 1000.0 / static_cast<double>(totals.decodeMs + totals.readMs)
                        : 0.0);
    } else {
        std::printf("speed: over %.0fx real time (too fast to time)\n", audioSeconds * 1000.0);
    }
    std::printf("shares: decode %.1f%%, read %.1f%%, write %.1f%% (%llu, %llu and %llu ms)\n",
                share(totals.decodeMs, totals.totalMs), share(totals.readMs, totals.totalMs),
                share(totals.writeMs, totals.totalMs), static_cast<unsigned long long>(totals.decodeMs),
                static_cast<unsigned long long>(totals.readMs),
                static_cast<unsigned long long>(totals.writeMs));
    return exitSuccess;
}

}  // namespace velophon::player
