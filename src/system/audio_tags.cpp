#include "system/audio_tags.h"

#include <cstring>

namespace lombrix {

namespace {

constexpr uint64_t id3v1Bytes = 128;
constexpr uint64_t apeFooterBytes = 32;

uint32_t littleEndian32(const uint8_t* b)
{
    return b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t{b[3]} << 24);
}

// Size of one ID3v2 tag at offset, header and footer included; 0 when none is there.
uint64_t id3v2TagBytes(const InputFile& file, uint64_t offset)
{
    uint8_t h[10];
    if (file.readAt(offset, h, sizeof h) != sizeof h) return 0;
    if (std::memcmp(h, "ID3", 3) != 0 || h[3] == 0xFF || h[4] == 0xFF) return 0;
    if ((h[6] | h[7] | h[8] | h[9]) & 0x80) return 0;  // sizes are 7 bits a byte
    const uint64_t body = (uint64_t{h[6]} << 21) | (h[7] << 14) | (h[8] << 7) | h[9];
    const bool footer = h[3] >= 4 && (h[5] & 0x10);
    return 10 + body + (footer ? 10 : 0);
}

// Size of an APE tag whose footer ends at end (header included when flagged); 0 when none.
uint64_t apeTagBytesBefore(const InputFile& file, uint64_t begin, uint64_t end)
{
    if (end < begin + apeFooterBytes) return 0;
    uint8_t f[apeFooterBytes];
    if (file.readAt(end - apeFooterBytes, f, sizeof f) != sizeof f) return 0;
    if (std::memcmp(f, "APETAGEX", 8) != 0) return 0;
    const uint64_t items = littleEndian32(f + 12);  // items and footer, not the header
    const bool hasHeader = (littleEndian32(f + 20) & 0x80000000u) != 0;
    const uint64_t total = items + (hasHeader ? apeFooterBytes : 0);
    if (items < apeFooterBytes || total > end - begin) return 0;
    return total;
}

}  // namespace

uint64_t leadingId3v2Bytes(const InputFile& file, uint64_t offset)
{
    uint64_t position = offset;
    while (position < file.size()) {
        const uint64_t tag = id3v2TagBytes(file, position);
        if (tag == 0) break;
        position += tag;
    }
    return position > file.size() ? file.size() - offset : position - offset;
}

AudioRange findAudioRange(const InputFile& file)
{
    AudioRange range;
    range.end = file.size();
    range.begin = leadingId3v2Bytes(file, 0);

    if (range.end >= range.begin + id3v1Bytes) {
        uint8_t tag[3];
        if (file.readAt(range.end - id3v1Bytes, tag, 3) == 3 && std::memcmp(tag, "TAG", 3) == 0) {
            range.end -= id3v1Bytes;
        }
    }
    range.end -= apeTagBytesBefore(file, range.begin, range.end);
    return range;
}

}  // namespace lombrix
