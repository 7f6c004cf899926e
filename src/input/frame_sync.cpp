#include "input/frame_sync.h"

#include "boundary/library_state.h"
#include "decode/frame_header.h"
#include "input/bit_reader.h"

namespace velophon {

namespace {

bool patternAhead()
{
    const SyncPattern& sync = state.input.sync;
    return peekBits(sync.syncWidth) == static_cast<uint32_t>(sync.syncWord);
}

// Offsets inside a byte move to the next byte start, except in the last byte
// of the word, which goes back to its start so that alignment never steps a word.
int32_t alignedOffset(int32_t bitOffset)
{
    if (bitOffset % 8 == 0) return bitOffset;
    if (bitOffset > 24) return 24;
    return (bitOffset + 7) / 8 * 8;
}

}  // namespace

int32_t findSync()
{
    BitReader& reader = state.input.reader;
    const InputRing& ring = state.input.ring;
    if (reader.primed == 0) {
        refillInputRing();
        reader.primed = 1;
    }
    reader.bitOffset = alignedOffset(reader.bitOffset);
    if (patternAhead()) {
        skipBits(bareSyncWidth);
        return 1;
    }
    if (reader.reloadPending != 0) {
        // After a reset or rewind the cache holds zeros; start cleanly at the
        // current ring word.
        reader.bitOffset = 0;
        reloadCache();
        reader.reloadPending = 0;
    }
    for (;;) {
        if (patternAhead()) {
            // Only the 12 sync bits are consumed, whatever the pattern's width.
            skipBits(bareSyncWidth);
            return 1;
        }
        skipBits(8);
        // Tested only after a step: a call made with the flag already set can
        // still match where it starts.
        if (endOfStreamSeen(ring)) return 0;
    }
}

int32_t learnSyncWord()
{
    const BitReader& reader = state.input.reader;
    // The sync field began in the previous word, which is no longer held.
    if (reader.bitOffset < bareSyncWidth) return -1;
    const uint64_t window = static_cast<uint64_t>(reader.currentWord) << 32 | reader.nextWord;
    return static_cast<int32_t>((window << (reader.bitOffset - bareSyncWidth)) >> 48);
}

void installSyncWord(int32_t learnt)
{
    SyncPattern& sync = state.input.sync;
    if (learnt == -1) {
        sync.syncWord = bareSyncWord;
        sync.syncWidth = bareSyncWidth;
    } else {
        sync.syncWord = learnt;
        sync.syncWidth = 16;
    }
}

void probeFirstFrame()
{
    if (findSync() == 0) return;
    if (state.input.sync.syncWord == bareSyncWord) installSyncWord(learnSyncWord());
    parseFrameHeader();
    deriveFrameLayout();
    rewindToRingStart();
}

void readCrcWord()
{
    state.input.sync.crcWord = readBits(16);
}

}  // namespace velophon
