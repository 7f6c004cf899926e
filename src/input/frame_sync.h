// SPDX-License-Identifier: MIT
// Frame synchronisation: the byte-aligned search for the sync pattern, the
// stream's own pattern learnt from its first confirmed frame, the probe of the
// first frame at playback start, and the CRC word.
#pragma once

#include <atomic>
#include <cstdint>

namespace velophon {

struct DecoderInstance;
struct InputState;

// The bare sync field: the header's first 11 bits all ones (the twelfth is
// the version's high bit, 0 in MPEG-2.5).
constexpr uint32_t bareSyncPattern = 0xFFE00000u;
constexpr uint32_t bareSyncMask = 0xFFE00000u;
// Bits findSync consumes: the sync field and the version's high bit.
constexpr int32_t syncFieldBits = 12;

struct SyncPattern {
    // Header bits (first header byte most significant) that a frame start
    // must carry where mask is set.
    uint32_t pattern = bareSyncPattern;
    uint32_t mask = bareSyncMask;
    // The pattern is the identity of the stream's first confirmed frame.
    bool learnt = false;
    uint32_t crcWord = 0;      // the current frame's CRC word; kept, never checked
    int32_t bytesStepped = 0;  // bytes the last search stepped over before its match
    // The sampling rate in Hz of a confirmed frame at which the stream changed
    // its rate or version: decoding stops there (0: no change met). Frames
    // of another layer at the same rate are decoded on.
    std::atomic<int32_t> changedRate{0};
    // The four header bytes of the frame findSync found last.
    uint32_t header = 0;
    // A free-format stream's frame length without padding, from the distance
    // between two of its headers; 0 while not known.
    int32_t freeFormatBytes = 0;
};

// Back to the bare sync field, nothing learnt: the next frame found starts the stream.
void setBareSyncPattern(SyncPattern& sync);
// Narrows the search to frames whose first two header bytes match `firstTwoBytes`
// (the protection bit aside), as the system layer found them; the stream's first
// frame is still confirmed and learnt from.
void setSyncHint(SyncPattern& sync, uint32_t firstTwoBytes);

// Searches byte-aligned from the reader's position for the pattern. 1 when
// found, the reader then standing behind the 12 sync bits (on the ID bit); 0
// when the end of the stream was met. The header found is kept; for a
// free-format header the frame length is checked at the expected distance,
// and measured again (freeFormatBytes) when the next header is not there.
int32_t findSync(InputState& input);

// The next frame, as findSync finds it once the stream's pattern is learnt.
// Before, the stream starts at the first frame that is followed by a header of
// the same stream at its end (or by the end of the stream): bytes that only
// look like a header are passed over, and that frame's identity (version,
// layer, sampling rate) becomes the pattern.
int32_t findFrame(InputState& input);

// Finds the stream's first frame and parses its header without consuming it:
// the reader stays on the frame start, so decoding starts with that frame.
void probeFirstFrame(DecoderInstance& instance);

// crcWord = the next 16 bits.
void readCrcWord(InputState& input);

}  // namespace velophon
