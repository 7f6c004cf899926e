// SPDX-License-Identifier: MIT
#include "next_file.h"

#include <sys/stat.h>

#include "decode/stream_tables.h"
#include "lombrix_stream.h"

namespace velophon::player {

namespace {

// Decides whether a file can follow the stream now playing by comparing its first frame header
// with that stream, then works out its length. The stream opened for this is private to the call
// and closed before the result is returned.
struct FirstHeader {
    int32_t version = 0;  // 1, 2 or 25
    int32_t sampleRateHz = 0;
    int32_t channels = 0;
};

// The first four bytes of the audio as a frame header, if they are one.
std::optional<FirstHeader> readFirstHeader(lombrix_stream* stream)
{
    uint8_t b[4] = {};
    if (lombrix_stream_read(stream, b, sizeof b) != static_cast<long>(sizeof b)) return std::nullopt;
    // A frame header starts with eleven set bits: all of the first byte and the top three of the
    // second.
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return std::nullopt;
    const int versionBits = (b[1] >> 3) & 3;
    const int layerBits = (b[1] >> 1) & 3;
    const int rateIndex = (b[2] >> 2) & 3;
    // These are the reserved values of the three fields. Bytes FF FB 90 00 pass: version bits 3,
    // layer bits 1, rate index 0, giving version 1 and two channels.
    if (versionBits == 1 || layerBits == 0 || rateIndex == 3) return std::nullopt;
    FirstHeader header;
    header.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    header.sampleRateHz = streamSampleRatesHz[versionBitsRow(versionBits)][rateIndex];
    header.channels = ((b[3] >> 6) & 3) == 3 ? 1 : 2;
    return header;
}

}  // namespace

std::optional<int64_t> followingFileMs(const std::string& path, const StreamParameters& playing, bool gapless)
{
    // Only a regular file: a FIFO would be read as it comes, and blocks.
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    lombrix_stream* stream = lombrix_stream_open_file(path.c_str(), nullptr);
    if (stream == nullptr) return std::nullopt;
    std::optional<int64_t> result;
    const std::optional<FirstHeader> header = readFirstHeader(stream);
    const bool plain = lombrix_stream_request(stream, LOMBRIX_REQUEST_SYSTEM_STREAM, 0) == 0;
    if (plain && header && header->version == playing.version &&
        header->sampleRateHz == playing.sampleRateHz && header->channels == playing.channels) {
        // Without gapless, -1 stands for an unknown length and leads to the duration request
        // below.
        const intptr_t samples =
            gapless ? lombrix_stream_request(stream, LOMBRIX_REQUEST_LENGTH_SAMPLES, 0) : -1;
        if (samples >= 0) {
            // Adding half the rate rounds to the nearest millisecond: 1000000 samples at 44100 Hz
            // give 22676.
            result = (static_cast<int64_t>(samples) * 1000 + playing.sampleRateHz / 2) / playing.sampleRateHz;
        } else {
            const intptr_t duration = lombrix_stream_request(stream, LOMBRIX_REQUEST_DURATION_MS, 0);
            if (duration >= 0) result = static_cast<int64_t>(duration);
        }
    }
    lombrix_stream_close(stream);
    return result;
}

}  // namespace velophon::player
