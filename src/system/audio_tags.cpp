// SPDX-License-Identifier: MIT
#include "system/audio_tags.h"

#include <algorithm>
#include <cstring>

#include "system/frame_chain.h"

namespace lombrix {

namespace {

// Junk bytes before a leading ID3v2 tag that do not hide it.
constexpr size_t junkBeforeTag = 64;
// Zero padding after a tag looked across to the frames.
constexpr size_t paddingAfterTag = 4096;
// Headers that make a chain found inside a doubtful tag: a picture may hold two by chance.
constexpr int headersInsideTag = 3;
// Leading tags walked one by one; past them the frames are looked for
// directly, so a file of millions of empty tags costs one scan.
constexpr int maxLeadingTags = 64;

uint32_t littleEndian32(const uint8_t* b)
{
    return b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t{b[3]} << 24);
}

// What follows a tag's end tells whether its size is right: frames, another
// tag, nothing, or zero padding followed by one of these. yes also answers
// the padding's length in `zeros`.
Answer tagEndIsSound(ByteView& view, uint64_t end, uint64_t& zeros)
{
    uint8_t window[paddingAfterTag];
    bool more = false;
    const size_t got = view.read(end, window, sizeof window, more);
    if (got == 0 && !more) {
        // The stream ends at the tag's end, or the tag claims bytes the stream does not have.
        uint8_t last;
        return end > 0 && view.read(end - 1, &last, 1, more) == 1 ? Answer::yes : Answer::no;
    }
    size_t z = 0;
    while (z < got && window[z] == 0) ++z;
    zeros = z;
    if (z == got) return more ? Answer::later : Answer::yes;  // padding to the end, or as far as we look
    if (got - z < 3 && more) return Answer::later;
    if (got - z >= 3 && looksLikeId3v2(window + z)) return Answer::yes;
    return frameChainAt(view, end + z, 2);
}

}  // namespace

bool looksLikeId3v2(const uint8_t* h)
{
    return std::memcmp(h, "ID3", 3) == 0;
}

uint64_t id3v2TagBytes(const uint8_t* h)
{
    if (!looksLikeId3v2(h)) return 0;
    if (h[3] < 2 || h[3] > 4 || h[4] == 0xFF) return 0;  // versions 2.2, 2.3 and 2.4 are known
    if ((h[6] | h[7] | h[8] | h[9]) & 0x80) return 0;    // sizes are 7 bits a byte
    const uint64_t body = (uint64_t{h[6]} << 21) | (h[7] << 14) | (h[8] << 7) | h[9];
    const bool footer = h[3] == 4 && (h[5] & 0x10);
    return id3v2HeaderBytes + body + (footer ? 10 : 0);
}

uint64_t apeTagBytes(const uint8_t* f)
{
    if (std::memcmp(f, "APETAGEX", 8) != 0) return 0;
    const uint64_t items = littleEndian32(f + 12);  // items and footer, not the header
    const bool hasHeader = (littleEndian32(f + 20) & 0x80000000u) != 0;
    if (items < apeFooterBytes) return 0;
    return items + (hasHeader ? apeFooterBytes : 0);
}

StreamStart findStreamStart(ByteView& view, uint64_t from, bool afterTag, uint64_t holdLimit)
{
    StreamStart start;
    uint64_t position = from;
    for (int tags = 0;; ++tags) {
        if (tags == maxLeadingTags) {
            start.answer = Answer::yes;
            start.kind = StreamStart::scan;
            start.at = position;
            return start;
        }
        const Answer frames = frameChainAt(view, position, 2);
        if (frames == Answer::later) return StreamStart{};  // answer: later
        if (frames == Answer::yes) {
            start.answer = Answer::yes;
            start.kind = StreamStart::frames;
            start.at = position;
            return start;
        }

        uint8_t window[junkBeforeTag + id3v2HeaderBytes];
        bool more = false;
        const size_t got = view.read(position, window, sizeof window, more);
        if (got < sizeof window && more) return StreamStart{};
        size_t tagAt = got;
        for (size_t j = 0; j + id3v2HeaderBytes <= got && j < junkBeforeTag; ++j) {
            if (looksLikeId3v2(window + j)) {
                tagAt = j;
                break;
            }
        }
        start.answer = Answer::yes;
        if (tagAt == got) {
            start.kind = afterTag ? StreamStart::scan : StreamStart::plain;
            start.at = position;
            return start;
        }
        afterTag = true;
        const uint64_t tag = position + tagAt;
        const uint64_t bytes = id3v2TagBytes(window + tagAt);
        if (bytes > holdLimit) {
            start.kind = StreamStart::skip;
            start.at = tag + bytes;
            return start;
        }
        if (bytes != 0) {
            uint64_t zeros = 0;
            const Answer sound = tagEndIsSound(view, tag + bytes, zeros);
            if (sound == Answer::later) return StreamStart{};
            if (sound == Answer::yes) {
                position = tag + bytes + zeros;
                continue;
            }
        }
        // A wrong size or an unknown version: the stream goes on at the first
        // sure chain of frames inside or after the tag.
        start.kind = StreamStart::scan;
        start.at = tag + id3v2HeaderBytes;
        start.headers = headersInsideTag;
        return start;
    }
}

size_t FileView::read(uint64_t offset, uint8_t* out, size_t n, bool& more)
{
    more = false;
    if (offset >= end) return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, end - offset));
    if (n > windowBytes / 4) return file.readAt(offset, out, n);
    if (offset < windowAt || offset + n > windowAt + windowFilled) {
        window.resize(windowBytes);
        windowAt = offset;
        windowFilled = file.readAt(offset, window.data(),
                                   static_cast<size_t>(std::min<uint64_t>(windowBytes, end - offset)));
        if (offset + n > windowAt + windowFilled) n = windowFilled;
    }
    std::memcpy(out, window.data() + (offset - windowAt), n);
    return n;
}

AudioRange findAudioRange(const InputFile& file)
{
    AudioRange range;
    range.end = file.size();
    FileView view(file, file.size());
    StreamStart start = findStreamStart(view, 0, false, UINT64_MAX);
    range.begin = std::min(start.at, range.end);
    if (start.kind == StreamStart::scan) {
        uint64_t at = start.at;
        if (scanForFrameChain(view, at, range.end, start.headers) == Answer::yes) range.begin = at;
    }

    if (range.end >= range.begin + id3v1Bytes) {
        uint8_t tag[3];
        if (file.readAt(range.end - id3v1Bytes, tag, 3) == 3 && std::memcmp(tag, "TAG", 3) == 0) {
            range.end -= id3v1Bytes;
        }
    }
    if (range.end >= range.begin + apeFooterBytes) {
        uint8_t footer[apeFooterBytes];
        if (file.readAt(range.end - apeFooterBytes, footer, sizeof footer) == sizeof footer) {
            const uint64_t bytes = apeTagBytes(footer);
            if (bytes != 0 && bytes <= range.end - range.begin) range.end -= bytes;
        }
    }
    return range;
}

}  // namespace lombrix
