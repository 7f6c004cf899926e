// Frame synchronisation: the byte-aligned search for the sync pattern, the
// learning of the 16-bit pattern from the first frame, the probe of the first
// frame at playback start, and the CRC word.
#pragma once

#include <cstdint>

namespace velophon {

constexpr int32_t bareSyncWord = 0xFFF;
constexpr int32_t bareSyncWidth = 12;

struct SyncPattern {
    int32_t syncWord = bareSyncWord;    // the next syncWidth bits at a frame start
    int32_t syncWidth = bareSyncWidth;  // 12 for the sync field, 16 once a pattern is known
    uint32_t crcWord = 0;               // the current frame's CRC word; kept, never checked
};

// Searches byte-aligned from the reader's position for syncWord. 1 when found,
// the reader then standing behind the 12 sync bits (on the ID bit); 0 when the
// end of the stream was met.
int32_t findSync();

// The 16 bits from the start of the sync field just found (sync, ID, layer,
// protection), or -1 when that field began in the previous word.
int32_t learnSyncWord();

// Installs a learnSyncWord result: -1 keeps the bare 12-bit pattern, any
// other value becomes the 16-bit pattern.
void installSyncWord(int32_t learnt);

// Finds the first frame, learns its pattern, parses its header and rewinds
// to ring word 0, so decoding starts over from the chunk in the ring.
void probeFirstFrame();

// crcWord = the next 16 bits.
void readCrcWord();

}  // namespace velophon
