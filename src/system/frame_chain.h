// SPDX-License-Identifier: MIT
// Frame chains over a byte view: a frame counts only when the headers after
// it are valid and of the same stream, so bytes that merely look like a
// header (in a tag, in a picture, in audio data) are passed over.
#pragma once

#include <cstdint>

#include "system/audio_frame_header.h"
#include "system/byte_view.h"

namespace lombrix {

// Whether `headers` consecutive frames of one stream start at position (the
// stream ending right after a frame counts as the chain going on). later: the
// bytes needed have not arrived.
Answer frameChainAt(ByteView& view, uint64_t position, int headers);

// Moves position to the first chain of `headers` frames at or after it that
// starts before limit. yes: found (position is its first byte); no: none
// before limit or the end; later: position is as far as the bytes at hand
// allow (every byte before it was looked at).
Answer scanForFrameChain(ByteView& view, uint64_t& position, uint64_t limit, int headers);

}  // namespace lombrix
