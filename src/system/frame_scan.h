// SPDX-License-Identifier: MIT
// Finding MPEG audio frames in an elementary stream: a frame counts only when
// the header after it is valid and of the same stream, so bytes that merely
// look like a header (in a tag, in audio data) are passed over.
#pragma once

#include <cstdint>

#include "system/audio_frame_header.h"
#include "system/elementary_stream.h"
#include "system/input_file.h"

namespace lombrix {

struct FrameAt {
    uint64_t position = 0;  // elementary position of the header's first byte
    AudioFrameHeader header;
};

// The first frame at or after from, starting at most scanBytes later, that is
// followed by a second header of the same stream (or, when streamWhole says the
// stream is whole, ends exactly at its end). False when there is none.
bool findFrameChain(const InputFile& file, const ElementaryStream& stream, uint64_t from, uint64_t scanBytes,
                    bool streamWhole, FrameAt& found);

}  // namespace lombrix
