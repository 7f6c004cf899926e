// The metadata tags around the audio of a plain file: leading ID3v2 tags,
// a trailing APE tag and a trailing ID3v1 tag. None of their bytes reach the
// decoder, which would otherwise search them for frame headers.
#pragma once

#include <cstdint>

#include "system/input_file.h"

namespace lombrix {

struct AudioRange {
    uint64_t begin = 0;  // first byte after the leading tags
    uint64_t end = 0;    // first byte of the trailing tags (the file's size without them)
};

// The bytes of all leading ID3v2 tags at offset (0 when none starts there).
uint64_t leadingId3v2Bytes(const InputFile& file, uint64_t offset);
AudioRange findAudioRange(const InputFile& file);

}  // namespace lombrix
