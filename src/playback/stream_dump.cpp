// SPDX-License-Identifier: MIT
#include "playback/stream_dump.h"

#include "boundary/library_state.h"
#include "input/frame_sync.h"
#include "input/stream_source.h"

namespace velophon {

using namespace platform;

namespace {

// Chunks read in search of a frame start before the copy is made anyway.
constexpr int maxSyncTries = 8;

// The ring's bytes in delivery order.
const uint8_t* ringBytesDelivered()
{
    return reinterpret_cast<const uint8_t*>(state.input.ring.words);
}

}  // namespace

int32_t dumpStreamBlock(HFILE file)
{
    int32_t bytes = readStreamBytes(state.input, ringWords);
    if (bytes > 0) _lwrite(file, ringBytesDelivered(), static_cast<UINT>(bytes));
    return bytes;
}

int32_t dumpFromSync(HFILE file)
{
    const uint8_t* bytes = ringBytesDelivered();
    // Always the first two bytes: with the bare 12-bit pattern this looks for
    // 0x0F 0xFF; a stream's pattern gives its sync, version and layer bits.
    const SyncPattern& sync = state.input.sync;
    const bool bare = sync.mask == bareSyncMask;
    const uint32_t mask = bare ? 0xFFFF : sync.mask >> 16;
    const uint32_t pattern = bare ? 0x0FFF : sync.pattern >> 16;
    int32_t length = 0;
    int32_t start = 0;
    for (int tries = 0;;) {
        length = readStreamBytes(state.input, ringWords);
        if (length == 0) return 0;
        start = length;
        for (int32_t j = 0; j + 1 < length; ++j) {
            if (((static_cast<uint32_t>(bytes[j]) << 8 | bytes[j + 1]) & mask) == pattern) {
                start = j;
                break;
            }
        }
        // A frame start in the chunk's last three bytes cuts too little: the
        // next chunk replaces this one.
        if (length - start > 3 || ++tries >= maxSyncTries) break;
    }
    int32_t remaining = length - start;
    if (remaining > 0) _lwrite(file, bytes + start, static_cast<UINT>(remaining));
    return remaining;
}

}  // namespace velophon
