// SPDX-License-Identifier: MIT
#include "system/stream_tags.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace lombrix {

namespace {

// Tags larger than this are not read (a picture of many megabytes, or damage).
constexpr size_t maximumTagBytes = 16u << 20;

// Encodes one code point in one to four bytes. Shifts bind tighter than `|`, so 0xC0 | code >> 6
// needs no brackets. For 0xE9, code >> 6 is 3 and the low six bits are 0x29, giving 0xC3 0xA9.
void appendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Latin-1 byte values are the code points themselves, so each goes straight to appendUtf8 and
// bytes from 0x80 up grow to two. A field filled to its last byte has no NUL, hence the bound by
// size as well.
std::string fromLatin1(const uint8_t* bytes, size_t size)
{
    std::string out;
    for (size_t i = 0; i < size && bytes[i] != 0; ++i) appendUtf8(out, bytes[i]);
    return out;
}

// UTF-16 with a byte-order mark (big-endian without one), to its first NUL.
std::string fromUtf16(const uint8_t* bytes, size_t size, bool bigEndian)
{
    size_t i = 0;
    // A byte-order mark overrides the caller's bigEndian and is not part of the text.
    if (size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        bigEndian = bytes[0] == 0xFE;
        i = 2;
    }
    std::string out;
    // Whole units only: an odd byte left at the end is ignored.
    for (; i + 1 < size; i += 2) {
        uint32_t unit = bigEndian ? (bytes[i] << 8 | bytes[i + 1]) : (bytes[i + 1] << 8 | bytes[i]);
        if (unit == 0) break;
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < size) {
            const uint32_t low =
                bigEndian ? (bytes[i + 2] << 8 | bytes[i + 3]) : (bytes[i + 3] << 8 | bytes[i + 2]);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half of a surrogate pair carries ten bits. 0xD83D 0xDE00 gives 0x10000 +
                // (0x3D << 10) + 0x200 = 0x1F600.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                // Passes the low half; the loop's own step passes the high one.
                i += 2;
            }
        }
        appendUtf8(out, unit);
    }
    return out;
}

// UTF-8 as given, up to its first NUL, with invalid bytes taken as Latin-1.
std::string fromUtf8(const uint8_t* bytes, size_t size)
{
    std::string out;
    for (size_t i = 0; i < size && bytes[i] != 0;) {
        const uint8_t lead = bytes[i];
        // The lead byte's top bits tell the sequence length: 0xC3 >> 5 is 6, so two bytes. A
        // continuation byte or an impossible lead gives 0.
        const size_t length = lead < 0x80         ? 1
                              : (lead >> 5) == 6  ? 2
                              : (lead >> 4) == 14 ? 3
                              : (lead >> 3) == 30 ? 4
                                                  : 0;
        // The length must fit in what is left before the continuation bytes are looked at, or the
        // loop below would read past the end.
        bool valid = length > 0 && i + length <= size;
        for (size_t k = 1; valid && k < length; ++k) valid = (bytes[i + k] & 0xC0) == 0x80;
        if (valid) {
            out.append(reinterpret_cast<const char*>(bytes + i), length);
            i += length;
        } else {
            // Only the lead byte is consumed, so the bytes after it are judged afresh: 0xE9
            // followed by 't' becomes 0xC3 0xA9 and then a plain 't'.
            appendUtf8(out, lead);
            ++i;
        }
    }
    return out;
}

// An ID3v2 text: its encoding byte, then the text.
std::string id3Text(const uint8_t* bytes, size_t size)
{
    if (size == 0) return "";
    switch (bytes[0]) {
        case 1:
            return fromUtf16(bytes + 1, size - 1, false);
        case 2:
            return fromUtf16(bytes + 1, size - 1, true);
        case 3:
            return fromUtf8(bytes + 1, size - 1);
        // Encoding 0 is Latin-1; an unknown encoding byte is read the same way.
        default:
            return fromLatin1(bytes + 1, size - 1);
    }
}

// A comment frame: encoding, a 3-byte language, a description and the text,
// the description ended by a NUL of the encoding's width.
std::string id3Comment(const uint8_t* bytes, size_t size)
{
    if (size < 5) return "";
    const uint8_t encoding = bytes[0];
    const size_t width = encoding == 1 || encoding == 2 ? 2 : 1;
    // Past the encoding byte and the language. The search moves in steps of width, so in UTF-16 a
    // zero low byte of one unit and a zero high byte of the next are not taken for the terminator.
    size_t at = 4;
    while (at + width <= size && !(bytes[at] == 0 && (width == 1 || bytes[at + 1] == 0))) at += width;
    // Steps over the terminator. When none was found, this lands beyond size and the comment is
    // dropped; landing exactly on size means an empty text.
    at += width;
    if (at > size) return "";
    // id3Text expects the encoding byte in front, so it is put back before the text alone. A
    // UTF-16 text brings its own byte-order mark.
    std::vector<uint8_t> text(1, encoding);
    text.insert(text.end(), bytes + at, bytes + size);
    return id3Text(text.data(), text.size());
}

// The first value written stays, so the order in which the tag readers run decides which tag wins.
// Empty values leave the field open for a later source. The capacity includes the closing NUL and
// must be at least 1.
void setIfEmpty(char* field, size_t capacity, const std::string& value)
{
    if (field[0] != '\0' || value.empty()) return;
    // Cut on a character boundary.
    size_t length = std::min(value.size(), capacity - 1);
    // value[length] is the first byte left out; if it is a continuation byte, the cut would split
    // a character. With capacity 4 and the bytes 61 62 C3 A9, length starts at 3, sees A9 and
    // drops to 2, keeping "ab".
    while (length > 0 && length < value.size() && (static_cast<uint8_t>(value[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(field, value.data(), length);
    field[length] = '\0';
}

// Takes the capacity from the array's type, so a call cannot pass a size that disagrees with the
// field.
template <size_t N>
void setIfEmpty(char (&field)[N], const std::string& value)
{
    setIfEmpty(field, N, value);
}

uint32_t bigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
// Seven bits to a byte, the top bit ignored: 00 00 02 01 is 2 * 128 + 1 = 257.
uint32_t syncSafe32(const uint8_t* p)
{
    return uint32_t(p[0] & 0x7F) << 21 | uint32_t(p[1] & 0x7F) << 14 | uint32_t(p[2] & 0x7F) << 7 |
           (p[3] & 0x7F);
}
uint32_t little32(const uint8_t* p)
{
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Removes the unsynchronisation bytes: every 0x00 after an 0xFF.
std::vector<uint8_t> resynchronised(const uint8_t* bytes, size_t size)
{
    std::vector<uint8_t> out;
    out.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(bytes[i]);
        // Skips one zero only, so FF 00 00 becomes FF 00 and a real zero after an 0xFF survives.
        if (bytes[i] == 0xFF && i + 1 < size && bytes[i + 1] == 0x00) ++i;
    }
    return out;
}

// Declared ahead because takeUserText compares descriptions before the definition below.
bool equalsIgnoringCase(const char* a, const char* b);

// A user text frame: encoding, a description ended by a NUL, the value. Only
// the ReplayGain ones are taken.
void takeUserText(const uint8_t* body, size_t size, LombrixTags& tags)
{
    if (size < 2) return;
    const uint8_t encoding = body[0];
    const size_t width = encoding == 1 || encoding == 2 ? 2 : 1;
    size_t at = 1;
    while (at + width <= size && !(body[at] == 0 && (width == 1 || body[at + 1] == 0))) at += width;
    // The bytes up to the terminator still begin with the encoding byte, so id3Text can decode the
    // description in place.
    const std::string description = id3Text(body, std::min(at, size));
    at += width;
    if (at > size) return;
    // The value follows the description without an encoding byte of its own; a copy with one in
    // front goes to id3Text.
    std::vector<uint8_t> value(1, encoding);
    value.insert(value.end(), body + at, body + size);
    if (equalsIgnoringCase(description.c_str(), "REPLAYGAIN_TRACK_GAIN"))
        setIfEmpty(tags.trackGain, id3Text(value.data(), value.size()));
    else if (equalsIgnoringCase(description.c_str(), "REPLAYGAIN_ALBUM_GAIN"))
        setIfEmpty(tags.albumGain, id3Text(value.data(), value.size()));
}

// Three-letter ids come from version 2.2, four-letter ones from 2.3 and 2.4. Where frames share a
// field, such as TYER and TDRC, the first non-empty one in the tag stays. A picture is only noted,
// not read.
void takeFrame(const std::string& id, const uint8_t* body, size_t size, LombrixTags& tags)
{
    if (id == "TIT2" || id == "TT2")
        setIfEmpty(tags.title, id3Text(body, size));
    else if (id == "TPE1" || id == "TP1")
        setIfEmpty(tags.artist, id3Text(body, size));
    else if (id == "TALB" || id == "TAL")
        setIfEmpty(tags.album, id3Text(body, size));
    else if (id == "TRCK" || id == "TRK")
        setIfEmpty(tags.track, id3Text(body, size));
    else if (id == "TYER" || id == "TYE" || id == "TDRC")
        setIfEmpty(tags.year, id3Text(body, size));
    else if (id == "COMM" || id == "COM")
        setIfEmpty(tags.comment, id3Comment(body, size));
    else if (id == "APIC" || id == "PIC")
        tags.picture = 1;
    else if (id == "TXXX" || id == "TXX")
        takeUserText(body, size, tags);
}

bool equalsIgnoringCase(const char* a, const char* b)
{
    // std::tolower is defined only for unsigned char values and EOF, so bytes from 0x80 up must
    // not reach it as negative chars.
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // The loop also ends when one string runs out; only if both are at their NUL are they equal.
    return *a == *b;
}

// Reads `size` bytes at `offset` of the file; false when they are not all there.
bool readAt(const InputFile& file, uint64_t offset, uint8_t* into, size_t size)
{
    return file.readAt(offset, into, size) == size;
}

}  // namespace

// Expects the tag from its 10-byte header on, and walks its frames until padding, a frame that
// does not fit or the end. Fields taken before a damaged frame are kept.
void readId3v2(const uint8_t* bytes, size_t size, LombrixTags& tags)
{
    if (size < 10 || std::memcmp(bytes, "ID3", 3) != 0) return;
    const int version = bytes[3];
    const uint8_t flags = bytes[5];
    // Limited to the bytes at hand, since the copies below trust tagSize.
    const size_t tagSize = std::min<size_t>(syncSafe32(bytes + 6), size - 10);
    if (version < 2 || version > 4) return;
    tags.sources |= LOMBRIX_TAGS_ID3V2;
    // Version 2.3 and before unsynchronise the whole tag; 2.4 each frame (flag 0x02).
    std::vector<uint8_t> body = (flags & 0x80) && version < 4
                                    ? resynchronised(bytes + 10, tagSize)
                                    : std::vector<uint8_t>(bytes + 10, bytes + 10 + tagSize);
    size_t at = 0;
    if ((flags & 0x40) && version >= 3 && body.size() >= 4) {
        // An extended header: its size counts itself in 2.4, not in 2.3.
        const size_t extended = version == 4 ? syncSafe32(body.data()) : bigEndian32(body.data()) + 4;
        // In 2.3 a stored size of 6 means 10 bytes to pass. The clamp keeps a damaged size from
        // placing the walk outside the body.
        at = std::min(extended, body.size());
    }
    // Version 2.2 has a 3-byte id and a 3-byte size; later ones have 4 and 4, then two flag bytes.
    const size_t headerBytes = version == 2 ? 6 : 10;
    while (at + headerBytes <= body.size()) {
        const uint8_t* frame = body.data() + at;
        if (frame[0] == 0) break;  // padding
        std::string id(reinterpret_cast<const char*>(frame), version == 2 ? 3 : 4);
        // The same bytes mean different sizes by version: 00 00 02 01 is 257 in 2.4 but 513 in
        // 2.3.
        size_t frameSize = version == 2   ? (size_t(frame[3]) << 16 | size_t(frame[4]) << 8 | frame[5])
                           : version == 4 ? syncSafe32(frame + 4)
                                          : bigEndian32(frame + 4);
        // The loop condition guarantees that this subtraction cannot wrap. Past a frame that
        // overruns the body no next header can be found, so the walk ends.
        if (frameSize > body.size() - at - headerBytes) break;
        const uint8_t* content = frame + headerBytes;
        std::vector<uint8_t> unsynced;
        if (version == 4) {
            const uint8_t format = frame[9];
            // Compressed or encrypted frames are not read.
            if (format & 0x0C) {
                // `continue` bypasses the advance at the foot of the loop, so it is done here;
                // without it the same frame would come round for ever.
                at += headerBytes + frameSize;
                continue;
            }
            size_t skip = (format & 0x01) ? 4 : 0;  // a data length indicator
            if (format & 0x02) {
                // Both uses clamp skip, so a frame shorter than its length indicator gives an
                // empty range and not a wrapped size.
                unsynced = resynchronised(content + std::min(skip, frameSize),
                                          frameSize - std::min(skip, frameSize));
                takeFrame(id, unsynced.data(), unsynced.size(), tags);
            } else if (skip <= frameSize) {
                takeFrame(id, content + skip, frameSize - skip, tags);
            }
        } else if (version == 3 && (frame[9] & 0xC0)) {
            // Compressed or encrypted (2.3): not read.
        } else {
            takeFrame(id, content, frameSize, tags);
        }
        // Even an empty frame moves on by its header, so the walk always ends.
        at += headerBytes + frameSize;
    }
}

// Takes the items without the footer. The count is only an upper limit: the walk also stops when
// the bytes run out.
void readApeItems(const uint8_t* bytes, size_t size, uint32_t items, LombrixTags& tags)
{
    tags.sources |= LOMBRIX_TAGS_APE;
    size_t at = 0;
    for (uint32_t item = 0; item < items && at + 8 < size; ++item) {
        const size_t valueSize = little32(bytes + at);
        const uint32_t itemFlags = little32(bytes + at + 4);
        const size_t keyStart = at + 8;
        size_t keyEnd = keyStart;
        while (keyEnd < size && bytes[keyEnd] != 0) ++keyEnd;
        // Checking keyEnd first keeps size - keyEnd - 1 from wrapping. A key without its NUL or a
        // value that overruns hides where the next item starts, so reading ends there.
        if (keyEnd >= size || valueSize > size - keyEnd - 1) return;
        const char* key = reinterpret_cast<const char*>(bytes + keyStart);
        const std::string keyText(key, keyEnd - keyStart);
        const uint8_t* value = bytes + keyEnd + 1;
        // Item type in bits 1-2: 0 UTF-8 text, 1 binary, 2 a locator.
        const bool text = ((itemFlags >> 1) & 3) == 0;
        // Binary items and locators become an empty string, which setIfEmpty ignores, while their
        // key can still mark a picture. fromUtf8 stops at a NUL, so of several texts in one value
        // only the first is taken.
        const std::string utf8 = text ? fromUtf8(value, valueSize) : std::string();
        if (equalsIgnoringCase(keyText.c_str(), "Title"))
            setIfEmpty(tags.title, utf8);
        else if (equalsIgnoringCase(keyText.c_str(), "Artist"))
            setIfEmpty(tags.artist, utf8);
        else if (equalsIgnoringCase(keyText.c_str(), "Album"))
            setIfEmpty(tags.album, utf8);
        else if (equalsIgnoringCase(keyText.c_str(), "Track"))
            setIfEmpty(tags.track, utf8);
        else if (equalsIgnoringCase(keyText.c_str(), "Year"))
            setIfEmpty(tags.year, utf8);
        else if (equalsIgnoringCase(keyText.c_str(), "Comment"))
            setIfEmpty(tags.comment, utf8);
        else if (equalsIgnoringCase(keyText.c_str(), "REPLAYGAIN_TRACK_GAIN"))
            setIfEmpty(tags.trackGain, utf8);
        else if (equalsIgnoringCase(keyText.c_str(), "REPLAYGAIN_ALBUM_GAIN"))
            setIfEmpty(tags.albumGain, utf8);
        else if (keyText.rfind("Cover Art", 0) == 0 ||
                 equalsIgnoringCase(keyText.c_str(), "Cover Art (Front)"))
            tags.picture = 1;
        at = keyEnd + 1 + valueSize;
    }
}

// Needs all 128 bytes of the tag; the fields sit at fixed offsets.
void readId3v1(const uint8_t* bytes, LombrixTags& tags)
{
    if (std::memcmp(bytes, "TAG", 3) != 0) return;
    tags.sources |= LOMBRIX_TAGS_ID3V1;
    auto field = [&](size_t offset, size_t length) {
        // Fields may be filled up with NULs or with spaces: fromLatin1 stops at the first, the
        // loop below strips the second.
        std::string text = fromLatin1(bytes + offset, length);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    };
    setIfEmpty(tags.title, field(3, 30));
    setIfEmpty(tags.artist, field(33, 30));
    setIfEmpty(tags.album, field(63, 30));
    setIfEmpty(tags.year, field(93, 4));
    // Version 1.1: a zero before the comment's last byte makes that byte the track.
    const bool hasTrack = bytes[125] == 0 && bytes[126] != 0;
    // The comment starts at 97, so 28 bytes end just before the zero at 125. With 0 at 125 and 7
    // at 126 the track becomes "7".
    setIfEmpty(tags.comment, field(97, hasTrack ? 28 : 30));
    if (hasTrack) setIfEmpty(tags.track, std::to_string(bytes[126]));
}

LombrixTags readStreamTags(const char* path)
{
    InputFile file;
    if (!file.open(path)) return LombrixTags{};
    return readStreamTags(file);
}

// The reading order is the precedence, because a filled field is not replaced: ID3v2, then APE,
// then ID3v1, whose short fields may hold cut titles.
LombrixTags readStreamTags(const InputFile& file)
{
    LombrixTags tags{};
    if (!file.isOpen()) return tags;
    const uint64_t fileSize = file.size();
    // ID3v2 at the start.
    uint8_t header[10];
    if (fileSize >= 10 && readAt(file, 0, header, 10) && std::memcmp(header, "ID3", 3) == 0) {
        const size_t size = 10 + syncSafe32(header + 6);
        // Checked before the buffer is allocated, so a damaged size cannot ask for a huge one. A
        // tag that claims more than the file holds is skipped whole.
        if (size <= maximumTagBytes && size <= fileSize) {
            std::vector<uint8_t> bytes(size);
            if (readAt(file, 0, bytes.data(), size)) readId3v2(bytes.data(), size, tags);
        }
    }
    // ID3v1 in the last 128 bytes; an APE tag ends before it, or at the end.
    uint64_t end = fileSize;
    uint8_t v1[128];
    const bool hasV1 =
        fileSize >= 128 && readAt(file, fileSize - 128, v1, 128) && std::memcmp(v1, "TAG", 3) == 0;
    if (hasV1) end -= 128;
    uint8_t footer[32];
    if (end >= 32 && readAt(file, end - 32, footer, 32) && std::memcmp(footer, "APETAGEX", 8) == 0) {
        const size_t size = little32(footer + 12);  // the items and this footer
        const uint32_t items = little32(footer + 16);
        // At least 32 keeps size - 32 from wrapping, and at most end does the same for end - size.
        // With end 1000 and size 132, the 100 bytes of items are read from 868 and the footer lies
        // at 968.
        if (size >= 32 && size <= maximumTagBytes && size <= end) {
            std::vector<uint8_t> bytes(size - 32);
            if (readAt(file, end - size, bytes.data(), bytes.size()))
                readApeItems(bytes.data(), bytes.size(), items, tags);
        }
    }
    // Its bytes were read early to find where an APE tag would end, but its fields go in last, to
    // fill only what is still empty.
    if (hasV1) readId3v1(v1, tags);
    return tags;
}

// Fills gains that are still empty, so it belongs after readStreamTags: called earlier, it would
// keep the gains in the tags from being stored.
void addEncoderGains(LombrixTags& tags, const VbrHeader& header)
{
    if (!header.encoderTag) return;
    auto text = [](int32_t tenths) {
        // The longest result, "-214748364.8 dB", has 15 characters, so any int32_t fits with its
        // NUL. A value of -65 becomes "-6.5 dB".
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%+.1f dB", tenths / 10.0);
        return std::string(buffer);
    };
    if (header.hasTrackGain) setIfEmpty(tags.trackGain, text(header.trackGainTenths));
    if (header.hasAlbumGain) setIfEmpty(tags.albumGain, text(header.albumGainTenths));
}

}  // namespace lombrix
