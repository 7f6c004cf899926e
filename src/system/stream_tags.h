// SPDX-License-Identifier: MIT
// The text tags of an audio file (ID3v2 2.2/2.3/2.4, APE, ID3v1), read once
// when the file is opened: title, artist, album, track, year and comment in
// UTF-8, and whether a picture is attached. The decoder never sees them: the
// file stream delivers the audio without its tags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lombrix.h"
#include "system/input_file.h"
#include "system/vbr_header.h"

namespace lombrix {

// The tags of the file at path; every field empty when it has none.
LombrixTags readStreamTags(const char* path);
// The same for a file already open (or bytes in memory).
LombrixTags readStreamTags(const InputFile& file);

// The tags found in one ID3v2 tag (`bytes` from its 10-byte header on), in
// an APE tag (its items, `bytes` from the first item on), or an ID3v1 tag
// (its 128 bytes). Fields already set are kept: the first tag read wins.
void readId3v2(const uint8_t* bytes, size_t size, LombrixTags& tags);
void readApeItems(const uint8_t* bytes, size_t size, uint32_t items, LombrixTags& tags);
void readId3v1(const uint8_t* bytes, LombrixTags& tags);

// The ReplayGain of the first frame's encoder tag where the text tags give
// none ("-6.5 dB", as the text tags write it).
void addEncoderGains(LombrixTags& tags, const VbrHeader& header);

}  // namespace lombrix
