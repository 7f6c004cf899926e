// SPDX-License-Identifier: MIT
// info: the stream's parameters, one "key: value" a line. A file is read
// through a decoder handle of its own; a stream fed as it arrives (standard
// input, a FIFO) through the library's single stream, which its feeder fills.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "commands.h"
#include "lombrix.h"
#include "messages.h"
#include "progress.h"
#include "stream_session.h"
#include "terminal.h"
#include "velophon.h"
#include "velophon_decoder.h"

namespace velophon::player {

namespace {

// What info prints, from either source.
struct StreamFacts {
    StreamParameters parameters;
    int64_t encoderDelay = -1;  // what the encoder added around the audio, from its tag in the first frame
    int64_t encoderPadding = -1;
    int64_t lengthSamples = -1;
    bool systemStream = false;
    int64_t durationMs = -1;  // of the output
    int64_t framesMs = -1;    // over the time of every frame the bytes hold, trimmed or not
    int64_t audioBytes = -1;
    const char *title = "", *artist = "", *album = "", *track = "", *year = "", *comment = "";
    bool picture = false;
};

int printFacts(const std::string& file, const StreamFacts& facts)
{
    const StreamParameters& p = facts.parameters;
    std::printf("file: %s\n", file.c_str());
    std::printf("format: %s Layer %s, %d Hz\n", versionName(p.version), layerName(p.layer),
                static_cast<int>(p.sampleRateHz));
    std::printf("version: %s\n", versionName(p.version));
    std::printf("layer: %s\n", layerName(p.layer));
    std::printf("sampling rate: %d Hz\n", static_cast<int>(p.sampleRateHz));
    std::printf("mode: %s\n", modeName(p.mode));
    std::printf("channels: %d\n", static_cast<int>(p.channels));
    // A variable bit rate shows in an average that is not the first frame's rate.
    const int64_t averageKbps = facts.framesMs > 0 && facts.audioBytes > 0
                                    ? (facts.audioBytes * 8 + facts.framesMs / 2) / facts.framesMs
                                    : 0;
    if (p.bitRateKbps > 0 && averageKbps > 0 && std::llabs(averageKbps - p.bitRateKbps) > 1) {
        std::printf("bit rate: variable, %lld kbit/s average\n", static_cast<long long>(averageKbps));
    } else if (p.bitRateKbps > 0) {
        std::printf("bit rate: %d kbit/s\n", static_cast<int>(p.bitRateKbps));
    } else {
        std::printf("bit rate: free format\n");
    }
    if (facts.durationMs >= 0) {
        std::printf("duration: %s (%lld ms)\n", formatTime(facts.durationMs).c_str(),
                    static_cast<long long>(facts.durationMs));
    } else {
        std::printf("duration: unknown\n");
    }
    if (facts.encoderDelay >= 0 && facts.encoderPadding >= 0) {
        std::printf("encoder delay: %lld samples\n", static_cast<long long>(facts.encoderDelay));
        std::printf("encoder padding: %lld samples\n", static_cast<long long>(facts.encoderPadding));
    }
    if (facts.lengthSamples >= 0)
        std::printf("length: %lld samples\n", static_cast<long long>(facts.lengthSamples));
    std::printf("system stream: %s\n", facts.systemStream ? "yes" : "no");
    const std::pair<const char*, const char*> fields[] = {{"title", facts.title}, {"artist", facts.artist},
                                                          {"album", facts.album}, {"track", facts.track},
                                                          {"year", facts.year},   {"comment", facts.comment}};
    for (const auto& [key, value] : fields)
        if (value[0] != '\0') std::printf("%s: %s\n", key, value);
    if (facts.picture) std::printf("picture: attached\n");
    return std::fflush(stdout) == 0 ? exitSuccess : reportError("cannot write to standard output");
}

// A regular file that can be opened: one a handle reads. Anything else goes
// to the session, which says why it cannot be opened or feeds it. Only a
// regular file is opened here: opening a FIFO would let its writer write and
// leave, and the bytes would be gone when this end closes.
bool readableRegularFile(const std::string& input)
{
    if (input == "-") return false;
    struct stat info {};
    if (::stat(input.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The file through a decoder handle; reports a failure.
int infoThroughHandle(const PlayerOptions& options)
{
    const std::string& input = options.input;
    int error = VELOPHON_OK;
    velophon_decoder* decoder = nullptr;
    {
        const UninterruptibleCall indexing;
        decoder = velophon_open_file(input.c_str(), &error);
    }
    if (decoder == nullptr) {
        if (error == VELOPHON_ERR_NOT_MPEG)
            return reportError("'%s' holds no MPEG audio frames", input.c_str());
        return reportError("cannot open '%s' as an MPEG audio stream", input.c_str());
    }
    velophon_format format{};
    velophon_stream_info stream{};
    if (velophon_get_format(decoder, &format) != VELOPHON_OK ||
        velophon_get_stream_info(decoder, &stream) != VELOPHON_OK) {
        velophon_close(decoder);
        return reportError("'%s' holds no MPEG audio frames", input.c_str());
    }
    StreamFacts facts;
    facts.parameters.version = format.version;
    facts.parameters.layer = format.layer;
    facts.parameters.sampleRateHz = format.sample_rate;
    facts.parameters.mode = stream.mode;
    facts.parameters.channels = stream.mode == 3 ? 1 : 2;
    facts.parameters.bitRateKbps = format.bit_rate;
    facts.encoderDelay = stream.encoder_delay;
    facts.encoderPadding = stream.encoder_padding;
    facts.lengthSamples = stream.encoded_length;
    facts.systemStream = stream.system_stream == 1;
    facts.framesMs = stream.duration_ms;
    facts.audioBytes = stream.audio_bytes;
    // Gapless is on: with the encoder's tag, the time of the encoded samples alone.
    facts.durationMs = stream.encoded_length >= 0 && format.sample_rate > 0
                           ? (stream.encoded_length * 1000 + format.sample_rate / 2) / format.sample_rate
                           : stream.duration_ms;
    facts.title = stream.title;
    facts.artist = stream.artist;
    facts.album = stream.album;
    facts.track = stream.track;
    facts.year = stream.year;
    facts.comment = stream.comment;
    facts.picture = stream.picture != 0;
    const int status = printFacts(input, facts);
    velophon_close(decoder);
    return status;
}

}  // namespace

int runInfo(const PlayerOptions& options)
{
    useSilentDevice();
    if (readableRegularFile(options.input)) return infoThroughHandle(options);
    StreamSession session;
    if (!session.open(options.input)) return exitFailure;
    if (!session.prepare(nullptr)) return stopSignalled() ? exitInterrupted : exitFailure;
    StreamFacts facts;
    facts.parameters = session.parameters();
    // The library answers requests for a file only (0 otherwise): a fed
    // stream's encoder tag and length are unknown, not zero.
    if (!session.fed()) {
        facts.encoderDelay = StreamRequest(LOMBRIX_REQUEST_ENCODER_DELAY, 0);
        facts.encoderPadding = StreamRequest(LOMBRIX_REQUEST_ENCODER_PADDING, 0);
        facts.lengthSamples = StreamRequest(LOMBRIX_REQUEST_LENGTH_SAMPLES, 0);
    }
    facts.systemStream = session.systemStream();
    facts.durationMs = session.durationMs();
    facts.framesMs = session.streamDurationMs();
    facts.audioBytes = StreamRequest(LOMBRIX_REQUEST_AUDIO_BYTES, 0);
    if (const LombrixTags* tags = session.tags()) {
        facts.title = tags->title;
        facts.artist = tags->artist;
        facts.album = tags->album;
        facts.track = tags->track;
        facts.year = tags->year;
        facts.comment = tags->comment;
        facts.picture = tags->picture != 0;
    }
    return printFacts(options.input, facts);
}

}  // namespace velophon::player
