// SPDX-License-Identifier: MIT
#include "input/frame_sync.h"

#include "decode/decoder_instance.h"
#include "decode/frame_header.h"
#include "decode/stream_tables.h"
#include "input/bit_reader.h"
#include "input/frame_check.h"

namespace velophon {

namespace {

bool patternAhead(const InputState& input)
{
    const SyncPattern& sync = input.sync;
    return (peekBits(input, 32) & sync.mask) == sync.pattern;
}

// The four bytes that start `offset` bytes ahead of the reader, or false when
// the stream ends before the last of them.
bool headerAhead(InputState& input, int32_t offset, uint32_t& header)
{
    header = 0;
    for (int32_t i = 0; i < 4; ++i) {
        uint8_t byte = 0;
        if (!streamByteAhead(input, offset + i, byte)) return false;
        header = header << 8 | byte;
    }
    return true;
}

// A free-format frame's length is not in its header: the frame counts when a
// header with the same fixed fields follows within reach.
bool freeFormatSuccessorAhead(InputState& input, uint32_t header)
{
    for (int32_t offset = 4; offset + 4 <= lookAheadReach; ++offset) {
        uint32_t next = 0;
        if (!headerAhead(input, offset, next)) return false;
        if ((next & freeFormatIdentityMask) == (header & freeFormatIdentityMask) && isFrameHeader(next))
            return true;
    }
    return false;
}

// The frame of `length` bytes that `header` begins here is followed by a
// header of its own stream at its end, or the stream ends exactly there.
bool followedByItsStream(InputState& input, uint32_t header, int32_t length)
{
    uint32_t next = 0;
    if (headerAhead(input, length, next)) {
        return (next & streamIdentityMask) == (header & streamIdentityMask) && isFrameHeader(next);
    }
    uint8_t last = 0;
    return streamByteAhead(input, length - 1, last) && !streamByteAhead(input, length, last);
}

// A frame of the pattern starts here and is confirmed: the next header, at the
// frame's end, belongs to the same stream, or the stream ends exactly there.
bool confirmedFrameAhead(InputState& input)
{
    if (!patternAhead(input)) return false;
    const uint32_t header = peekBits(input, 32);
    if (!isFrameHeader(header)) return false;
    const int32_t length = frameLengthOf(header);
    if (length == 0) return freeFormatSuccessorAhead(input, header);
    return followedByItsStream(input, header, length);
}

// Outside the pattern, a confirmed frame with a bit rate starts here: the
// stream goes on with another layer, sampling rate or version (a file of
// another kind played after the first).
bool confirmedChangeAhead(InputState& input)
{
    const uint32_t header = peekBits(input, 32);
    if (!isFrameHeader(header)) return false;
    const int32_t length = frameLengthOf(header);
    return length != 0 && followedByItsStream(input, header, length);
}

// The version and sampling-rate bits: what the output was opened for.
constexpr uint32_t outputRateMask = 0x00180C00u;

// Of a header that isFrameHeader takes.
int32_t sampleRateOf(uint32_t header)
{
    return streamSampleRatesHz[versionBitsRow(static_cast<int32_t>(header >> 19 & 3))][header >> 10 & 3];
}

// Offsets inside a byte move to the next byte start, except in the last byte
// of the word, which goes back to its start so that alignment never steps a word.
int32_t alignedOffset(int32_t bitOffset)
{
    if (bitOffset % 8 == 0) return bitOffset;
    if (bitOffset > 24) return 24;
    return (bitOffset + 7) / 8 * 8;
}

// Moves the reader byte by byte from its aligned position to the first
// position where `found` holds (true), or to the end of the stream (false).
template <typename Found>
bool searchFor(InputState& input, Found found)
{
    BitReader& reader = input.reader;
    const InputRing& ring = input.ring;
    if (reader.primed == 0) {
        refillInputRing(input);
        reader.primed = 1;
    }
    reader.bitOffset = alignedOffset(reader.bitOffset);
    input.sync.bytesStepped = 0;
    if (found(input)) return true;
    if (reader.reloadPending != 0) {
        // After a reset or rewind the cache holds zeros; start cleanly at the
        // current ring word.
        reader.bitOffset = 0;
        reloadCache(input);
        reader.reloadPending = 0;
    }
    for (;;) {
        if (found(input)) return true;
        skipBits(input, 8);
        ++input.sync.bytesStepped;
        // Tested only after a step: a call made with the flag already set can
        // still match where it starts.
        if (endOfStreamSeen(ring)) return false;
    }
}

// The identity of the frame ahead becomes the pattern; a free-format stream's
// includes its bit-rate index, so headers with a bit rate are passed over in it.
void learnStreamIdentity(InputState& input)
{
    SyncPattern& sync = input.sync;
    const uint32_t header = peekBits(input, 32);
    sync.mask = frameLengthOf(header) == 0 ? freeFormatIdentityMask : streamIdentityMask;
    sync.pattern = header & sync.mask;
    sync.learnt = true;
}

}  // namespace

void setBareSyncPattern(SyncPattern& sync)
{
    sync.pattern = bareSyncPattern;
    sync.mask = bareSyncMask;
    sync.learnt = false;
    sync.changedRate.store(0, std::memory_order_relaxed);
    sync.freeFormatBytes = 0;
}

void setSyncHint(SyncPattern& sync, uint32_t firstTwoBytes)
{
    constexpr uint32_t hintMask = 0xFFFE0000u;  // sync, version, layer
    sync.pattern = firstTwoBytes << 16 & hintMask;
    sync.mask = hintMask;
    sync.learnt = false;
}

namespace {

// The distance from the free-format header ahead to the next header of the
// same stream within reach, or 0 when none is in reach.
int32_t freeFormatDistanceAhead(InputState& input, uint32_t header)
{
    // The smallest frame: a header and a Layer III side information.
    for (int32_t offset = 12; offset + 4 <= lookAheadReach; ++offset) {
        uint32_t next = 0;
        if (!headerAhead(input, offset, next)) return 0;
        if ((next & freeFormatIdentityMask) == (header & freeFormatIdentityMask) && isFrameHeader(next))
            return offset;
    }
    return 0;
}

// Keeps the header ahead; for free format, the frame length: kept while the
// next header stands at its end, measured again when it does not. A header
// beyond reach, or none at the stream's end, keeps the length known.
void noteFrameAhead(InputState& input)
{
    SyncPattern& sync = input.sync;
    sync.header = peekBits(input, 32);
    if ((sync.header >> 12 & 15) != 0 || !isFrameHeader(sync.header)) return;
    const int32_t padding = static_cast<int32_t>(sync.header >> 9 & 1);
    if (sync.freeFormatBytes > 0) {
        uint32_t next = 0;
        if (!headerAhead(input, sync.freeFormatBytes + padding, next)) return;
        if ((next & freeFormatIdentityMask) == (sync.header & freeFormatIdentityMask)) return;
    }
    const int32_t distance = freeFormatDistanceAhead(input, sync.header);
    if (distance > padding) sync.freeFormatBytes = distance - padding;
}

}  // namespace

int32_t findSync(InputState& input)
{
    if (!searchFor(input, patternAhead)) return 0;
    noteFrameAhead(input);
    // Only the 12 sync bits are consumed: the header reader goes on from the ID bit.
    skipBits(input, syncFieldBits);
    return 1;
}

int32_t findFrame(InputState& input)
{
    SyncPattern& sync = input.sync;
    if (sync.learnt) {
        // Stopped where the sampling rate changed: the output cannot take what follows.
        if (sync.changedRate.load(std::memory_order_relaxed) != 0) return 0;
        if (!searchFor(input, [](InputState& in) { return patternAhead(in) || confirmedChangeAhead(in); }))
            return 0;
        const uint32_t header = peekBits(input, 32);
        if ((header & sync.mask) != sync.pattern) {
            if (((header ^ sync.pattern) & outputRateMask) != 0) {
                sync.changedRate.store(sampleRateOf(header), std::memory_order_relaxed);
                return 0;
            }
            // Another layer at the same rate decodes into the same output.
            learnStreamIdentity(input);
        }
        noteFrameAhead(input);
        skipBits(input, syncFieldBits);
        return 1;
    }
    if (!searchFor(input, confirmedFrameAhead)) return 0;
    learnStreamIdentity(input);
    noteFrameAhead(input);
    skipBits(input, syncFieldBits);
    return 1;
}

void probeFirstFrame(DecoderInstance& instance)
{
    InputState& input = instance.input;
    if (!input.sync.learnt) {
        if (!searchFor(input, confirmedFrameAhead)) return;
        learnStreamIdentity(input);
    } else if (!searchFor(input, patternAhead)) {
        return;
    }
    noteFrameAhead(input);
    setFrameHeaderFields(instance, peekBits(input, 32) & 0x1FFFFF);
    deriveFrameLayout(instance);
}

void readCrcWord(InputState& input)
{
    input.sync.crcWord = readBits(input, 16);
}

}  // namespace velophon
