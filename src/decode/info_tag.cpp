// SPDX-License-Identifier: MIT
#include "decode/info_tag.h"

#include <cstring>
#include <initializer_list>

namespace velophon {

namespace {

uint32_t bigEndian32(const uint8_t* b)
{
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

constexpr uint32_t xingFrames = 1, xingBytes = 2, xingToc = 4, xingQuality = 8;
// The encoder tag: 9 bytes of encoder name, 12 of settings and levels, 3 of
// delay and padding (12 bits each), 10 more, then its CRC.
constexpr size_t encoderTagSize = 36;
constexpr size_t trackGainAt = 15;
constexpr size_t albumGainAt = 17;
constexpr size_t delayPaddingAt = 21;
constexpr size_t tagCrcAt = 34;

// The encoder tag behind the Xing/Info fields at tagAt, checked by its CRC,
// which covers the whole frame up to the CRC field.
// A gain field: 3 bits naming it (1 track, 2 album), 3 bits saying who set
// it (0: nobody), a sign bit and 9 bits of tenths of a dB.
bool readGain(const uint8_t* field, int32_t name, int32_t& tenths)
{
    const uint32_t bits = uint32_t{field[0]} << 8 | field[1];
    if (static_cast<int32_t>(bits >> 13) != name || ((bits >> 10) & 7) == 0) return false;
    const int32_t magnitude = static_cast<int32_t>(bits & 0x1FF);
    tenths = bits & 0x200 ? -magnitude : magnitude;
    return true;
}

void readEncoderTag(const uint8_t* frame, size_t size, size_t tagAt, InfoTag& tag)
{
    if (tagAt + encoderTagSize > size) return;
    const uint8_t* fields = frame + tagAt;
    const uint16_t stored = static_cast<uint16_t>(fields[tagCrcAt] << 8 | fields[tagCrcAt + 1]);
    if (encoderTagCrc(frame, tagAt + tagCrcAt) != stored) return;
    const uint8_t* counts = fields + delayPaddingAt;
    tag.encoderTag = true;
    tag.encoderDelay = counts[0] << 4 | counts[1] >> 4;
    tag.encoderPadding = (counts[1] & 0x0F) << 8 | counts[2];
    tag.hasTrackGain = readGain(fields + trackGainAt, 1, tag.trackGainTenths);
    tag.hasAlbumGain = readGain(fields + albumGainAt, 2, tag.albumGainTenths);
}

}  // namespace

uint16_t encoderTagCrc(const uint8_t* bytes, size_t size)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return static_cast<uint16_t>(crc);
}

InfoTag readInfoTag(const uint8_t* frame, size_t size, size_t sideInfoEnd)
{
    InfoTag tag;
    for (size_t at : {sideInfoEnd, sideInfoEnd + 2}) {
        if (at + 8 > size) continue;
        if (std::memcmp(frame + at, "Xing", 4) != 0 && std::memcmp(frame + at, "Info", 4) != 0) continue;
        const uint32_t flags = bigEndian32(frame + at + 4);
        size_t field = at + 8;
        tag.present = true;
        if (flags & xingFrames) {
            if (field + 4 > size) return tag;
            tag.frames = bigEndian32(frame + field);
            field += 4;
        }
        if (flags & xingBytes) field += 4;
        if (flags & xingToc) field += 100;
        if (flags & xingQuality) field += 4;
        readEncoderTag(frame, size, field, tag);
        return tag;
    }

    // VBRI: tag, version, delay, quality, bytes, then frames.
    constexpr size_t vbriAt = 4 + 32;
    if (vbriAt + 18 <= size && std::memcmp(frame + vbriAt, "VBRI", 4) == 0) {
        tag.present = true;
        tag.frames = bigEndian32(frame + vbriAt + 14);
    }
    return tag;
}

}  // namespace velophon
