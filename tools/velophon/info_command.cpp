// SPDX-License-Identifier: MIT
// info: the stream's parameters, one "key: value" a line.
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "commands.h"
#include "lombrix.h"
#include "messages.h"
#include "progress.h"
#include "stream_session.h"
#include "terminal.h"
#include "velophon.h"

namespace velophon::player {

int runInfo(const PlayerOptions& options)
{
    useSilentDevice();
    StreamSession session;
    if (!session.open(options.input)) return exitFailure;
    if (!session.prepare(nullptr)) return stopSignalled() ? exitInterrupted : exitFailure;
    const StreamParameters& p = session.parameters();
    // What the encoder added around the audio, from its tag in the first frame.
    const intptr_t encoderDelay = StreamRequest(LOMBRIX_REQUEST_ENCODER_DELAY, 0);
    const intptr_t encoderPadding = StreamRequest(LOMBRIX_REQUEST_ENCODER_PADDING, 0);
    const intptr_t lengthSamples = StreamRequest(LOMBRIX_REQUEST_LENGTH_SAMPLES, 0);
    const bool systemStream = session.systemStream();
    const int64_t durationMs = session.durationMs();

    std::printf("file: %s\n", options.input.c_str());
    std::printf("format: %s Layer %s, %d Hz\n", versionName(p.version), layerName(p.layer),
                static_cast<int>(p.sampleRateHz));
    std::printf("version: %s\n", versionName(p.version));
    std::printf("layer: %s\n", layerName(p.layer));
    std::printf("sampling rate: %d Hz\n", static_cast<int>(p.sampleRateHz));
    std::printf("mode: %s\n", modeName(p.mode));
    std::printf("channels: %d\n", static_cast<int>(p.channels));
    // A variable bit rate shows in an average that is not the first frame's rate.
    const intptr_t audioBytes = StreamRequest(LOMBRIX_REQUEST_AUDIO_BYTES, 0);
    // Over the time of every frame the bytes hold, trimmed or not.
    const int64_t framesMs = session.streamDurationMs();
    const int64_t averageKbps = framesMs > 0 && audioBytes > 0
                                    ? (static_cast<int64_t>(audioBytes) * 8 + framesMs / 2) / framesMs
                                    : 0;
    if (p.bitRateKbps > 0 && averageKbps > 0 && std::llabs(averageKbps - p.bitRateKbps) > 1) {
        std::printf("bit rate: variable, %lld kbit/s average\n", static_cast<long long>(averageKbps));
    } else if (p.bitRateKbps > 0) {
        std::printf("bit rate: %d kbit/s\n", static_cast<int>(p.bitRateKbps));
    } else {
        std::printf("bit rate: free format\n");
    }
    if (durationMs >= 0) {
        std::printf("duration: %s (%lld ms)\n", formatTime(durationMs).c_str(),
                    static_cast<long long>(durationMs));
    } else {
        std::printf("duration: unknown\n");
    }
    if (encoderDelay >= 0 && encoderPadding >= 0) {
        std::printf("encoder delay: %lld samples\n", static_cast<long long>(encoderDelay));
        std::printf("encoder padding: %lld samples\n", static_cast<long long>(encoderPadding));
    }
    if (lengthSamples >= 0) std::printf("length: %lld samples\n", static_cast<long long>(lengthSamples));
    std::printf("system stream: %s\n", systemStream ? "yes" : "no");
    if (const LombrixTags* tags = session.tags()) {
        const std::pair<const char*, const char*> fields[] = {
            {"title", tags->title}, {"artist", tags->artist}, {"album", tags->album},
            {"track", tags->track}, {"year", tags->year},     {"comment", tags->comment}};
        for (const auto& [key, value] : fields)
            if (value[0] != '\0') std::printf("%s: %s\n", key, value);
        if (tags->picture) std::printf("picture: attached\n");
    }
    return std::fflush(stdout) == 0 ? exitSuccess : reportError("cannot write to standard output");
}

}  // namespace velophon::player
