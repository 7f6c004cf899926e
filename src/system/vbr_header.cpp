// SPDX-License-Identifier: MIT
#include "system/vbr_header.h"

#include <cstring>

#include "decode/info_tag.h"

namespace lombrix {

namespace {

uint32_t bigEndian32(const uint8_t* b)
{
    return (uint32_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
}

// Bytes of side information after the header, which the Xing header follows.
int32_t sideInfoBytes(const AudioFrameHeader& h)
{
    if (h.version == MpegVersion::mpeg1) return h.channels == 1 ? 17 : 32;
    return h.channels == 1 ? 9 : 17;
}

constexpr uint32_t xingFrames = 1, xingBytes = 2, xingToc = 4;

}  // namespace

VbrHeader readVbrHeader(const InputFile& file, const ElementaryStream& stream, const FrameAt& first)
{
    VbrHeader vbr;
    if (first.header.layer != 3) return vbr;
    // Up to the encoder tag's end behind a Xing header with every field.
    uint8_t frame[256];
    size_t got = stream.readAt(file, first.position, frame, sizeof frame);
    // The fields belong to this frame: never take them from the next one.
    if (first.header.frameBytes > 0 && got > static_cast<size_t>(first.header.frameBytes)) {
        got = static_cast<size_t>(first.header.frameBytes);
    }

    // Xing/Info: tag, flags, then frames, bytes and table as the flags say.
    size_t at = 4 + static_cast<size_t>(sideInfoBytes(first.header));
    for (size_t offset : {at, at + 2}) {  // some encoders count the CRC word, some do not
        if (offset + 8 > got) continue;
        if (std::memcmp(frame + offset, "Xing", 4) != 0 && std::memcmp(frame + offset, "Info", 4) != 0)
            continue;
        const uint32_t flags = bigEndian32(frame + offset + 4);
        size_t field = offset + 8;
        if (flags & xingFrames) {
            if (field + 4 > got) return vbr;
            vbr.frames = bigEndian32(frame + field);
            field += 4;
        }
        if (flags & xingBytes) {
            if (field + 4 > got) return vbr;
            vbr.bytes = bigEndian32(frame + field);
            field += 4;
        }
        if (flags & xingToc) {
            if (field + 100 > got) return vbr;
            std::memcpy(vbr.toc, frame + field, 100);
            vbr.hasToc = true;
        }
        vbr.present = true;
        const velophon::InfoTag tag = velophon::readInfoTag(frame, got, at);
        vbr.encoderTag = tag.encoderTag;
        vbr.encoderDelay = tag.encoderDelay;
        vbr.encoderPadding = tag.encoderPadding;
        vbr.hasTrackGain = tag.hasTrackGain;
        vbr.trackGainTenths = tag.trackGainTenths;
        vbr.hasAlbumGain = tag.hasAlbumGain;
        vbr.albumGainTenths = tag.albumGainTenths;
        return vbr;
    }

    // VBRI: tag, version, delay, quality, then bytes and frames.
    constexpr size_t vbriAt = 4 + 32;
    if (vbriAt + 18 <= got && std::memcmp(frame + vbriAt, "VBRI", 4) == 0) {
        vbr.bytes = bigEndian32(frame + vbriAt + 10);
        vbr.frames = bigEndian32(frame + vbriAt + 14);
        vbr.present = true;
    }
    return vbr;
}

}  // namespace lombrix
