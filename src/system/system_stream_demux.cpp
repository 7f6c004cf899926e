#include "system/system_stream_demux.h"

#include <algorithm>

namespace lombrix {

namespace {

constexpr uint8_t packStart = 0xBA;
constexpr uint8_t programEnd = 0xB9;
constexpr uint8_t firstAudioId = 0xC0;
constexpr uint8_t lastAudioId = 0xDF;
constexpr int maxMpeg1Stuffing = 16;

bool isAudioId(uint8_t id)
{
    return id >= firstAudioId && id <= lastAudioId;
}

// A start code the system layer walks over: pack, program end, system header and packets.
bool startCodeAt(const InputFile& file, uint64_t position)
{
    uint8_t b[4];
    return file.readAt(position, b, 4) == 4 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] >= programEnd;
}

// The next system-level start code after a damaged spot; the file's size when none follows.
uint64_t resync(const InputFile& file, uint64_t from)
{
    uint8_t window[4096];
    while (from < file.size()) {
        const size_t got = file.readAt(from, window, sizeof window);
        if (got < 4) break;
        for (size_t i = 0; i + 3 < got; ++i) {
            if (window[i] == 0 && window[i + 1] == 0 && window[i + 2] == 1 && window[i + 3] >= programEnd) {
                return from + i;
            }
        }
        from += got - 3;
    }
    return file.size();
}

// Bytes of a pack header at position (its first byte tells MPEG-1 from MPEG-2); 0 when damaged.
uint64_t packHeaderBytes(const InputFile& file, uint64_t position)
{
    uint8_t b[14];
    const size_t got = file.readAt(position, b, sizeof b);
    if (got < 5) return 0;
    if ((b[4] & 0xF0) == 0x20) return got >= 12 ? 12 : 0;
    if ((b[4] & 0xC0) == 0x40) return got == 14 ? 14 + (b[13] & 7) : 0;
    return 0;
}

// Offset of the payload within an audio packet's data (after the 6-byte
// start code and length), or -1 when the header does not fit the packet.
int32_t audioPayloadOffset(const uint8_t* data, int32_t length)
{
    if (length >= 3 && (data[0] & 0xC0) == 0x80) {  // MPEG-2 PES header: flags, then header data length
        const int32_t offset = 3 + data[2];
        return offset <= length ? offset : -1;
    }
    int32_t q = 0;
    while (q < length && data[q] == 0xFF) {
        if (++q > maxMpeg1Stuffing) return -1;
    }
    if (q < length && (data[q] & 0xC0) == 0x40) q += 2;  // STD buffer scale and size
    if (q >= length) return -1;
    switch (data[q] >> 4) {
        case 0x2:
            q += 5;
            break;  // presentation time stamp
        case 0x3:
            q += 10;
            break;  // presentation and decoding time stamps
        default:
            if (data[q] != 0x0F) return -1;
            q += 1;
    }
    return q <= length ? q : -1;
}

}  // namespace

bool startsWithPack(const InputFile& file)
{
    uint8_t b[4];
    return file.readAt(0, b, 4) == 4 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == packStart;
}

DemuxResult demuxSystemStream(const InputFile& file, ElementaryStream& audio, uint64_t enoughBytes)
{
    DemuxResult result;
    audio.clear();
    const uint64_t size = file.size();
    uint64_t position = 0;
    while (position + 4 <= size) {
        if (enoughBytes != 0 && audio.size() >= enoughBytes) return result;
        uint8_t b[6];
        const size_t got = file.readAt(position, b, sizeof b);
        if (b[0] != 0 || b[1] != 0 || b[2] != 1 || b[3] < programEnd) {
            position = resync(file, position + 1);
            continue;
        }
        const uint8_t id = b[3];
        if (id == programEnd) {
            position += 4;
            continue;
        }
        if (id == packStart) {
            const uint64_t bytes = packHeaderBytes(file, position);
            position = bytes ? position + bytes : resync(file, position + 4);
            continue;
        }
        // System header and every packet: a 16-bit length follows the start code.
        if (got < 6) break;
        const uint64_t length = (uint64_t{b[4]} << 8) | b[5];
        const uint64_t end = position + 6 + length;
        if (end > size || (end < size && !startCodeAt(file, end))) {
            position = resync(file, position + 4);
            continue;
        }
        if (isAudioId(id) && (result.audioStreamId == 0 || result.audioStreamId == id)) {
            uint8_t header[300];
            const auto headerBytes = static_cast<int32_t>(std::min<uint64_t>(length, sizeof header));
            file.readAt(position + 6, header, static_cast<size_t>(headerBytes));
            // Every form of packet header fits in the bytes read.
            const int32_t offset = audioPayloadOffset(header, headerBytes);
            if (offset >= 0) {
                result.audioStreamId = id;
                audio.append(position + 6 + static_cast<uint64_t>(offset),
                             length - static_cast<uint64_t>(offset));
            }
        }
        position = end;
    }
    result.whole = true;
    return result;
}

}  // namespace lombrix
