// SPDX-License-Identifier: MIT
#include "system/frame_chain.h"

#include <algorithm>

namespace lombrix {

namespace {

// The longest free-format frame we look across for the next header.
constexpr size_t freeFormatReach = 4096;

// A free-format frame's length is not in its header: the next header with the
// same fixed fields (version, layer, protection, bit-rate index 0, rate) must
// follow within reach.
Answer freeFormatSuccessor(ByteView& view, uint64_t position, const uint8_t* first)
{
    uint8_t window[freeFormatReach + 4];
    bool more = false;
    const size_t got = view.read(position + 4, window, sizeof window, more);
    for (size_t i = 0; i + 4 <= got; ++i) {
        if (window[i] == first[0] && window[i + 1] == first[1] && (window[i + 2] & 0xFC) == (first[2] & 0xFC))
            return Answer::yes;
    }
    return got < sizeof window && more ? Answer::later : Answer::no;
}

}  // namespace

Answer frameChainAt(ByteView& view, uint64_t position, int headers)
{
    uint8_t bytes[4];
    bool more = false;
    size_t got = view.read(position, bytes, 4, more);
    if (got < 4) return more ? Answer::later : Answer::no;
    AudioFrameHeader first;
    if (!parseAudioFrameHeader(bytes, first)) return Answer::no;
    if (first.frameBytes == 0) return freeFormatSuccessor(view, position, bytes);

    AudioFrameHeader current = first;
    uint64_t at = position;
    for (int k = 1; k < headers; ++k) {
        at += static_cast<uint64_t>(current.frameBytes);
        got = view.read(at, bytes, 4, more);
        if (got < 4 && more) return Answer::later;
        if (got == 0) {
            // The stream ends right after this frame, if the frame is whole.
            uint8_t last;
            got = view.read(at - 1, &last, 1, more);
            return got == 1 ? Answer::yes : Answer::no;
        }
        AudioFrameHeader following;
        if (got < 4 || !parseAudioFrameHeader(bytes, following) || !sameStream(first, following) ||
            following.frameBytes == 0)
            return Answer::no;
        current = following;
    }
    return Answer::yes;
}

Answer scanForFrameChain(ByteView& view, uint64_t& position, uint64_t limit, int headers)
{
    constexpr size_t windowBytes = 8192;
    uint8_t window[windowBytes];
    while (position < limit) {
        bool more = false;
        const size_t got = view.read(position, window, windowBytes, more);
        if (got < 4) return more ? Answer::later : Answer::no;
        const size_t starts = got - 3;  // positions whose four header bytes are in the window
        for (size_t i = 0; i < starts && position + i < limit; ++i) {
            if (window[i] != 0xFF) continue;
            const Answer chain = frameChainAt(view, position + i, headers);
            if (chain == Answer::no) continue;
            position += i;
            return chain;  // yes, or later: look again here once more bytes arrive
        }
        position += starts;
        if (got < windowBytes && more) return Answer::later;
    }
    return Answer::no;
}

}  // namespace lombrix
