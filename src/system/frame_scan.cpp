// SPDX-License-Identifier: MIT
#include "system/frame_scan.h"

#include <algorithm>

namespace lombrix {

namespace {

// The longest free-format frame we look across for the next header.
constexpr uint64_t freeFormatReach = 4096;

bool headerAt(const InputFile& file, const ElementaryStream& stream, uint64_t position,
              AudioFrameHeader& header)
{
    uint8_t bytes[4];
    return stream.readAt(file, position, bytes, 4) == 4 && parseAudioFrameHeader(bytes, header);
}

// A free-format frame's length is not in its header: find the next header with
// the same fixed fields (version, layer, protection, bit-rate index 0, rate).
bool freeFormatSuccessor(const InputFile& file, const ElementaryStream& stream, const FrameAt& frame)
{
    uint8_t window[freeFormatReach + 4];
    uint8_t first[4];
    if (stream.readAt(file, frame.position, first, 4) != 4) return false;
    const size_t got = stream.readAt(file, frame.position + 4, window, sizeof window);
    for (size_t i = 0; i + 4 <= got; ++i) {
        if (window[i] == first[0] && window[i + 1] == first[1] &&
            (window[i + 2] & 0xFC) == (first[2] & 0xFC)) {
            return true;
        }
    }
    return false;
}

bool startsChain(const InputFile& file, const ElementaryStream& stream, const FrameAt& frame,
                 bool streamWhole)
{
    if (frame.header.frameBytes == 0) return freeFormatSuccessor(file, stream, frame);
    const uint64_t next = frame.position + static_cast<uint64_t>(frame.header.frameBytes);
    if (streamWhole && next == stream.size()) return true;
    AudioFrameHeader following;
    return headerAt(file, stream, next, following) && sameStream(frame.header, following);
}

}  // namespace

bool findFrameChain(const InputFile& file, const ElementaryStream& stream, uint64_t from, uint64_t scanBytes,
                    bool streamWhole, FrameAt& found)
{
    constexpr size_t windowBytes = 8192;
    uint8_t window[windowBytes];
    const uint64_t last = std::min(stream.size(), from + scanBytes);  // no frame may start at or after this
    uint64_t base = from;
    while (base < last) {
        const size_t got = stream.readAt(file, base, window, windowBytes);
        if (got < 4) break;
        const size_t starts = got - 3;  // positions whose four header bytes are in the window
        for (size_t i = 0; i < starts && base + i < last; ++i) {
            if (window[i] != 0xFF) continue;
            FrameAt candidate;
            candidate.position = base + i;
            if (parseAudioFrameHeader(window + i, candidate.header) &&
                startsChain(file, stream, candidate, streamWhole)) {
                found = candidate;
                return true;
            }
        }
        base += starts;
    }
    return false;
}

}  // namespace lombrix
