// SPDX-License-Identifier: MIT
#include "system/system_stream_demux.h"

#include <algorithm>

#include "system/audio_tags.h"

namespace lombrix {

namespace {

constexpr uint8_t packStart = 0xBA;
constexpr uint8_t programEnd = 0xB9;
constexpr int maxMpeg1Stuffing = 16;
// Zero bytes after a packet are looked across in windows of this size.
constexpr size_t zeroWindow = 4096;

bool startCode(const uint8_t* b)
{
    return b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] >= programEnd;
}

// The next system-level start code after a damaged spot.
Answer resync(ByteView& view, uint64_t from, SystemUnit& unit)
{
    uint8_t window[4096];
    for (;;) {
        bool more = false;
        const size_t got = view.read(from, window, sizeof window, more);
        for (size_t i = 0; i + 3 < got; ++i) {
            if (startCode(window + i)) {
                unit.next = from + i;
                return Answer::yes;
            }
        }
        if (got < sizeof window) {
            if (more) {
                unit.next = got > 3 ? from + got - 3 : from;  // look again from here
                return Answer::yes;
            }
            unit.next = from + got;
            unit.end = true;
            return Answer::yes;
        }
        from += got - 3;
    }
}

// Bytes of a pack header (its fifth byte tells MPEG-1 from MPEG-2); 0 when damaged.
uint64_t packHeaderBytes(const uint8_t* b, size_t got)
{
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

// What follows a packet: a start code, the end, or zero bytes and then a
// pack start code (sectors padded or left empty, as on a VCD).
Answer packetEndIsSound(ByteView& view, uint64_t end)
{
    uint8_t b[zeroWindow];
    bool more = false;
    size_t got = view.read(end, b, 4, more);
    if (got == 0 && !more) return Answer::yes;
    if (got == 4 && startCode(b)) return Answer::yes;
    if (got < 4 && more) return Answer::later;
    // A start code's own two zero bytes end the run.
    uint64_t at = end;
    for (;;) {
        got = view.read(at, b, sizeof b, more);
        size_t z = 0;
        while (z < got && b[z] == 0) ++z;
        if (z < got) {
            if (z < 2 || at + z == end + 2) return Answer::no;  // no zeros before the start code
            if (z + 2 > got && more) return Answer::later;
            if (z + 2 > got) return Answer::no;
            return b[z] == 1 && (b[z + 1] == packStart || b[z + 1] == programEnd) ? Answer::yes : Answer::no;
        }
        if (got < sizeof b) return more ? Answer::later : Answer::yes;  // zeros to the end of the stream
        at += got - 2;  // the last two zeros may begin the start code
    }
}

}  // namespace

bool isPackStart(const uint8_t* b)
{
    return b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == packStart;
}

bool startsWithPack(const InputFile& file)
{
    uint8_t b[4];
    return file.readAt(0, b, 4) == 4 && isPackStart(b);
}

Answer readSystemUnit(ByteView& view, uint64_t position, SystemUnit& unit)
{
    unit = SystemUnit{};
    uint8_t b[14];
    bool more = false;
    const size_t got = view.read(position, b, sizeof b, more);
    if (got < sizeof b && more) return Answer::later;
    if (got < 4) {
        unit.next = position + got;
        unit.end = true;
        return Answer::yes;
    }
    if (!startCode(b)) return resync(view, position + 1, unit);
    const uint8_t id = b[3];
    if (id == programEnd) {
        unit.next = position + 4;
        return Answer::yes;
    }
    if (id == packStart) {
        const uint64_t bytes = packHeaderBytes(b, got);
        if (bytes == 0) return resync(view, position + 4, unit);
        unit.next = position + bytes;
        return Answer::yes;
    }
    // System header and every packet: a 16-bit length follows the start code.
    if (got < 6) {
        unit.next = position + got;
        unit.end = true;
        return Answer::yes;
    }
    const uint64_t length = (uint64_t{b[4]} << 8) | b[5];
    const uint64_t end = position + 6 + length;
    const Answer sound = packetEndIsSound(view, end);
    if (sound == Answer::later) return Answer::later;
    if (sound == Answer::no) return resync(view, position + 4, unit);
    uint8_t last;
    if (length > 0 && view.read(end - 1, &last, 1, more) != 1) return resync(view, position + 4, unit);
    unit.next = end;
    unit.packetId = id;
    if (isAudioStreamId(id)) {
        uint8_t header[300];
        const auto headerBytes = static_cast<int32_t>(std::min<uint64_t>(length, sizeof header));
        view.read(position + 6, header, static_cast<size_t>(headerBytes), more);
        // Every form of packet header fits in the bytes read.
        const int32_t offset = audioPayloadOffset(header, headerBytes);
        if (offset >= 0) {
            unit.audio = true;
            unit.payloadAt = position + 6 + static_cast<uint64_t>(offset);
            unit.payloadBytes = length - static_cast<uint64_t>(offset);
        }
    }
    return Answer::yes;
}

DemuxResult demuxSystemStream(const InputFile& file, ElementaryStream& audio, uint64_t enoughBytes)
{
    DemuxResult result;
    audio.clear();
    FileView view(file, file.size());
    uint64_t position = 0;
    for (;;) {
        if (enoughBytes != 0 && audio.size() >= enoughBytes) return result;
        SystemUnit unit;
        readSystemUnit(view, position, unit);
        if (unit.end) break;
        if (unit.audio) {
            if (result.audioStreamId == 0) result.audioStreamId = unit.packetId;
            if (unit.packetId == result.audioStreamId)
                audio.appendPacket(file, file.size(), unit.packetId, position, unit.payloadBytes);
        }
        position = unit.next;
    }
    result.whole = true;
    return result;
}

}  // namespace lombrix
