// SPDX-License-Identifier: MIT
// The handle API as a host drives it: the same bytes decoded from memory and
// fed in pieces (each NEED_MORE answered by feeding), optionally a memory
// decode with a seek, every result checked against what the API promises.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_entries.h"
#include "lombrix_stream.h"
#include "velophon_decoder.h"

namespace velophon::fuzz {

// Names of its own: the replay suite compiles every entry into one unit.
namespace {
namespace handle_entry {

constexpr size_t readSizes[16] = {1, 2, 3, 7, 64, 100, 383, 384, 575, 576, 1000, 1152, 1153, 2047, 4096, 0};
constexpr size_t feedPieces[16] = {1,    2,    3,    7,    13,   100,   417,   511,
                                   1000, 2048, 4096, 5000, 8192, 16384, 30000, 65536};
// Enough reads for any stream the fuzzer makes; a run that needs more stops
// reading (and compares nothing) rather than taking the fuzzer's time.
constexpr int readLimit = 20000;

enum class Type { S16, F32, S24 };

struct Settings {
    int channels;
    bool halfRate;
    bool gapless;
    bool precise;
    int typeMode;  // 0 s16, 1 f32, 2 s24, 3 each read the next type
    bool seek;
    size_t firstRead;
    size_t readStep;
    size_t feedPiece;
    uint8_t seekTarget;
    int seekAfterReads;
};

Settings settingsOf(const uint8_t* data)
{
    Settings s{};
    s.channels = data[0] & 3;
    s.halfRate = (data[0] & 0x04) != 0;
    s.gapless = (data[0] & 0x08) == 0;
    s.precise = (data[0] & 0x10) != 0;
    s.typeMode = (data[0] >> 5) & 3;
    s.seek = (data[0] & 0x80) != 0;
    s.firstRead = data[1] & 15;
    s.feedPiece = feedPieces[data[1] >> 4];
    s.seekTarget = data[2];
    s.seekAfterReads = data[3] & 7;
    s.readStep = data[3] >> 3;
    return s;
}

bool namedError(long code)
{
    return code <= VELOPHON_ERR_OPEN && code >= VELOPHON_ERR_FEED_GAP;
}

// What one decode gave: its values (see Run::append) and how it ended.
struct Outcome {
    std::vector<int32_t> values;
    long last = 0;          // 0 at the end, else the error that stopped it
    bool complete = false;  // read to its end or its error within the limit
    bool refusedAtOpen = false;
    int channels = 0;
    int64_t length = -1;    // the format's length at the open
    int64_t seekedTo = -1;  // the seek made, -1 for none
    size_t valuesBeforeSeek = 0;
};

class Run {
public:
    // canonical: the 16-bit synthesis, where every type holds s16 values
    // exactly, so values of mixed types are kept as s16 and compared as such.
    Run(velophon_decoder* decoder, const Settings& settings, bool fed, bool canonical)
        : decoder_(decoder), s_(settings), fed_(fed), canonical_(canonical)
    {
    }

    const char* fault = nullptr;

    bool applySettings()
    {
        if (velophon_set_channels(decoder_, s_.channels) != VELOPHON_OK ||
            velophon_set_half_rate(decoder_, s_.halfRate) != VELOPHON_OK ||
            velophon_set_gapless(decoder_, s_.gapless) != VELOPHON_OK ||
            velophon_set_precise(decoder_, s_.precise) != VELOPHON_OK) {
            fault = "a setting before the first read was refused";
            return false;
        }
        return true;
    }

    // The format's fields are those the header promises.
    bool checkFormat(const velophon_format& f)
    {
        const bool versionOk = f.version == 1 || f.version == 2 || f.version == 25;
        const bool channelsOk =
            s_.channels == VELOPHON_DECODER_STEREO ? (f.channels == 1 || f.channels == 2) : f.channels == 1;
        if (!versionOk || f.layer < 1 || f.layer > 3 || !channelsOk || f.sample_rate < 4000 ||
            f.sample_rate > 48000 || f.bit_rate < 0 || f.bit_rate > 448 || f.length < -1) {
            fault = "the format holds a value the header does not allow";
            return false;
        }
        return true;
    }

    // One read of `frames` sample frames of the next type; its values are
    // appended to the outcome. Answers what the read answered.
    long read(size_t frames, Outcome& out)
    {
        const Type type = s_.typeMode == 3 ? static_cast<Type>(reads_ % 3) : static_cast<Type>(s_.typeMode);
        ++reads_;
        // Sized for what may be written: a read past `frames` frames is an
        // overflow the address sanitizer reports.
        const size_t width = out.channels > 0 ? static_cast<size_t>(out.channels) : 2;
        const size_t count = frames * width;
        long got = 0;
        std::vector<int16_t> s16;
        std::vector<float> f32;
        std::vector<int32_t> s24;
        switch (type) {
            case Type::S16:
                s16.resize(count);
                got = velophon_read_s16(decoder_, s16.data(), frames);
                break;
            case Type::F32:
                f32.resize(count);
                got = velophon_read_f32(decoder_, f32.data(), frames);
                break;
            case Type::S24:
                s24.resize(count);
                got = velophon_read_s24(decoder_, s24.data(), frames);
                break;
        }
        if (got < 0) {
            if (!namedError(got)) fault = "a read answered a value that is no named error";
            if (got == VELOPHON_ERR_NEED_MORE && (!fed_ || ended_))
                fault = "a read asked for more where no more can come";
            return got;
        }
        if (static_cast<size_t>(got) > frames) {
            fault = "a read gave more frames than asked for";
            return got;
        }
        if (got > 0 && out.channels == 0) {
            velophon_format format{};
            if (velophon_get_format(decoder_, &format) != VELOPHON_OK) {
                fault = "no format after a read gave samples";
                return got;
            }
            if (!checkFormat(format)) return got;
            out.channels = format.channels;
            if (static_cast<size_t>(out.channels) > width) {
                fault = "the first read gave more channels than the format had";
                return got;
            }
        }
        const size_t values = static_cast<size_t>(got) * static_cast<size_t>(out.channels);
        for (size_t i = 0; i < values && fault == nullptr; ++i) {
            switch (type) {
                case Type::S16:
                    out.values.push_back(s16[i]);
                    break;
                case Type::S24:
                    if (s24[i] < -(1 << 23) || s24[i] >= (1 << 23)) fault = "a 24-bit value out of its range";
                    out.values.push_back(canonical_ ? s24[i] / 256 : s24[i]);
                    if (canonical_ && s24[i] % 256 != 0)
                        fault = "a 24-bit value of the 16-bit synthesis is no s16 x 256";
                    break;
                case Type::F32: {
                    const float v = f32[i];
                    if (!std::isfinite(v)) fault = "a float that is not finite";
                    if (canonical_) {
                        const float scaled = v * 32768.0f;
                        if (scaled != std::nearbyint(scaled) || scaled < -32768.0f || scaled > 32767.0f)
                            fault = "a float of the 16-bit synthesis is no s16 / 32768";
                        out.values.push_back(static_cast<int32_t>(scaled));
                    } else {
                        int32_t bits;
                        std::memcpy(&bits, &v, sizeof bits);
                        out.values.push_back(bits);
                    }
                    break;
                }
            }
        }
        position_ += got;
        return got;
    }

    // Reads to the end or to an error; in push mode NEED_MORE is answered
    // by feeding `bytes` in pieces, then by ending the feed.
    void readAll(const uint8_t* bytes, size_t size, Outcome& out)
    {
        size_t fed = 0;
        size_t readIndex = 0;
        bool seekDone = false;
        for (int n = 0; n < readLimit && fault == nullptr; ++n) {
            if (s_.seek && !seekDone && readIndex == static_cast<size_t>(s_.seekAfterReads)) {
                seekDone = true;
                if (!seekOnce(out)) return;
            }
            const size_t frames = readSizes[(s_.firstRead + readIndex * s_.readStep) % 16];
            const long got = read(frames, out);
            ++readIndex;
            if (fault != nullptr) return;
            if (got == VELOPHON_ERR_NEED_MORE) {
                if (fed < size) {
                    const size_t piece = std::min(s_.feedPiece, size - fed);
                    if (velophon_feed(decoder_, bytes + fed, piece) != VELOPHON_OK) {
                        fault = "feeding before the end was refused";
                        return;
                    }
                    fed += piece;
                } else {
                    if (velophon_feed_end(decoder_) != VELOPHON_OK) {
                        fault = "ending the feed was refused";
                        return;
                    }
                    ended_ = true;
                }
                continue;
            }
            if (velophon_tell(decoder_) != position_) {
                fault = "tell is not where the reads have come to";
                return;
            }
            if (got > 0 || (got == 0 && frames == 0)) continue;
            // The end, or an error: both stay.
            out.last = got;
            const long again = read(1 + frames, out);
            if (fault == nullptr && again != got) fault = "the end or the error of a read did not stay";
            if (fault == nullptr && velophon_set_channels(decoder_, s_.channels) != VELOPHON_ERR_TOO_LATE)
                fault = "a setting after reading began was not refused";
            out.complete = fault == nullptr;
            return;
        }
    }

private:
    // A seek on a memory decoder: back to the start for a target byte
    // below 32, else to a share of the length in 95ths (past the end from
    // 128 on), or in thousands of frames when the length is unknown.
    bool seekOnce(Outcome& out)
    {
        velophon_format format{};
        if (velophon_get_format(decoder_, &format) != VELOPHON_OK) {
            fault = "a memory decoder lost its format";
            return false;
        }
        const int64_t share = s_.seekTarget - 32;
        const int64_t target = s_.seekTarget < 32   ? 0
                               : format.length >= 0 ? format.length * share / 95
                                                    : share * 1000;
        const int sought = velophon_seek(decoder_, target);
        if (sought == VELOPHON_ERR_CANNOT_SEEK) return true;
        if (sought != VELOPHON_OK) {
            if (!namedError(sought)) fault = "a seek answered a value that is no named error";
            return false;
        }
        if (velophon_tell(decoder_) != target) {
            fault = "tell after a seek is not its target";
            return false;
        }
        position_ = target;
        out.seekedTo = target;
        out.valuesBeforeSeek = out.values.size();
        return true;
    }

    velophon_decoder* decoder_;
    const Settings& s_;
    bool fed_;
    bool canonical_;
    bool ended_ = false;
    int reads_ = 0;
    int64_t position_ = 0;
};

// Whether memory and feed decode the same bytes. The feed decodes the bytes
// after the leading ID3v2 tags (skipped by their sizes) up to a trailing
// ID3v1 or APE tag. The system layer may start elsewhere: it checks that a
// frame follows a tag and looks for the frames inside a tag of a wrong
// size, starts at the first sure chain of frames, demultiplexes a system
// stream. Both decode the same bytes where those it delivers are the
// input's from the end of the leading tags up to the trailing tags.
enum class SameBytes { Yes, No, TagPastTheEnd };

SameBytes sameBytesAsFed(const uint8_t* stream, size_t size)
{
    size_t at = 0;
    while (size - at >= 10 && std::memcmp(stream + at, "ID3", 3) == 0) {
        const size_t body = size_t{stream[at + 6] & 0x7Fu} << 21 | size_t{stream[at + 7] & 0x7Fu} << 14 |
                            size_t{stream[at + 8] & 0x7Fu} << 7 | size_t{stream[at + 9] & 0x7Fu};
        at += 10 + body + ((stream[at + 5] & 0x10) != 0 ? 10 : 0);
        if (at > size) return SameBytes::TagPastTheEnd;
    }
    int error = 0;
    lombrix_stream* system = lombrix_stream_open_memory(stream, size, &error);
    if (system == nullptr) return SameBytes::No;
    std::vector<uint8_t> delivered(size + 1);
    size_t got = 0;
    for (long n; got < delivered.size() &&
                 (n = lombrix_stream_read(system, delivered.data() + got, delivered.size() - got)) > 0;)
        got += static_cast<size_t>(n);
    lombrix_stream_close(system);
    // The system layer also drops zeros after a tag, which the feed keeps:
    // the output of a cut last frame may depend on the bytes before it.
    if (at + got > size || std::memcmp(stream + at, delivered.data(), got) != 0) return SameBytes::No;
    const uint8_t* rest = stream + at + got;
    const size_t left = size - at - got;
    const bool tagsOnly = left == 0 || (left >= 3 && std::memcmp(rest, "TAG", 3) == 0) ||
                          (left >= 8 && std::memcmp(rest, "APETAGEX", 8) == 0);
    if (tagsOnly) return SameBytes::Yes;
    return SameBytes::No;
}

}  // namespace handle_entry
}  // namespace

const char* fuzzHandleApi(const uint8_t* data, size_t size)
{
    using namespace handle_entry;
    if (size < handleSettingsBytes) return nullptr;
    const Settings s = settingsOf(data);
    const uint8_t* stream = data + handleSettingsBytes;
    const size_t streamSize = size - handleSettingsBytes;
    // Values of mixed types compare as s16 where the synthesis is 16-bit.
    const bool canonical = s.typeMode == 3 && !s.precise;
    const bool comparable = s.typeMode != 3 || canonical;

    // From memory, read straight through.
    Outcome memory;
    {
        int error = 1;
        velophon_decoder* decoder = velophon_open_memory(stream, streamSize, &error);
        if (decoder == nullptr) {
            if (!namedError(error)) return "a failed open answered a value that is no named error";
            memory.refusedAtOpen = true;
        } else {
            if (error != VELOPHON_OK) return "a successful open did not answer VELOPHON_OK";
            velophon_format format{};
            Settings straight = s;
            straight.seek = false;
            Run plain(decoder, straight, false, canonical);
            if (!plain.applySettings()) {
                velophon_close(decoder);
                return plain.fault;
            }
            if (velophon_get_format(decoder, &format) != VELOPHON_OK) {
                velophon_close(decoder);
                return "a memory decoder has no format after its open";
            }
            if (!plain.checkFormat(format)) {
                velophon_close(decoder);
                return plain.fault;
            }
            memory.channels = format.channels;
            memory.length = format.length;
            plain.readAll(nullptr, 0, memory);
            velophon_close(decoder);
            if (plain.fault != nullptr) return plain.fault;
        }
    }

    // Fed in pieces.
    Outcome fed;
    {
        int error = 1;
        velophon_decoder* decoder = velophon_open_feed(&error);
        if (decoder == nullptr || error != VELOPHON_OK) return "a feed decoder could not be opened";
        Settings straight = s;
        straight.seek = false;
        Run run(decoder, straight, true, canonical);
        if (!run.applySettings()) {
            velophon_close(decoder);
            return run.fault;
        }
        if (velophon_seek(decoder, 0) != VELOPHON_ERR_CANNOT_SEEK) {
            velophon_close(decoder);
            return "a seek in push mode was not refused";
        }
        run.readAll(stream, streamSize, fed);
        velophon_close(decoder);
        if (run.fault != nullptr) return run.fault;
    }

    // The same bytes give the same PCM by memory and by feed, where the feed
    // takes the stream (it refuses system streams and long gaps).
    const SameBytes same = sameBytesAsFed(stream, streamSize);
    // A tag said to run past the stream's end leaves nothing that is sure to
    // be audio: the feed must not call that an empty stream.
    if (same == SameBytes::TagPastTheEnd && fed.complete && fed.last == 0 && fed.values.empty())
        return "a feed that ended inside a leading tag was taken for an empty stream";
    const bool feedTookIt = fed.last != VELOPHON_ERR_NOT_MPEG && fed.last != VELOPHON_ERR_FEED_GAP;
    if (comparable && memory.complete && fed.complete && feedTookIt && !memory.refusedAtOpen &&
        same == SameBytes::Yes) {
        if (fed.values != memory.values) return "memory and feed gave different PCM";
        if (fed.last != memory.last) return "memory and feed ended differently";
    }

    // A seek back to the start gives the straight decode again. (Elsewhere
    // in a damaged stream the decoder may find other frames from the seek's
    // frame on than from the start, also past the frames the system layer
    // indexes: not checked.)
    if (s.seek && !memory.refusedAtOpen) {
        int error = 1;
        velophon_decoder* decoder = velophon_open_memory(stream, streamSize, &error);
        if (decoder == nullptr) return "a memory stream opened once did not open again";
        Outcome seeking;
        Run run(decoder, s, false, canonical);
        velophon_format format{};
        if (!run.applySettings() || velophon_get_format(decoder, &format) != VELOPHON_OK) {
            velophon_close(decoder);
            return run.fault != nullptr ? run.fault : "a memory decoder has no format after its open";
        }
        seeking.channels = format.channels;
        run.readAll(nullptr, 0, seeking);
        velophon_close(decoder);
        if (run.fault != nullptr) return run.fault;
        if (comparable && memory.complete && seeking.complete && memory.last == 0 && seeking.last == 0 &&
            seeking.seekedTo == 0) {
            const size_t from =
                static_cast<size_t>(seeking.seekedTo) * static_cast<size_t>(std::max(1, memory.channels));
            const std::vector<int32_t> after(
                seeking.values.begin() + static_cast<long>(seeking.valuesBeforeSeek), seeking.values.end());
            const std::vector<int32_t> expected(
                memory.values.begin() + static_cast<long>(std::min(from, memory.values.size())),
                memory.values.end());
            if (after != expected) return "the reads after a seek differ from the straight decode there";
        }
    }
    return nullptr;
}

}  // namespace velophon::fuzz
