// SPDX-License-Identifier: MIT
// The metadata tags around the audio of a stream: leading ID3v2 tags (found
// past a few junk bytes, and checked against what follows them), a trailing
// APE tag and a trailing ID3v1 tag. None of their bytes reach the decoder,
// which would otherwise search them for frame headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "system/byte_view.h"
#include "system/input_file.h"

namespace lombrix {

constexpr uint64_t id3v1Bytes = 128;
constexpr uint64_t apeFooterBytes = 32;
constexpr size_t id3v2HeaderBytes = 10;

// Bytes of the ID3v2 tag whose 10-byte header is at h (header and footer
// included); 0 when h is no ID3v2 header or one of an unknown version or with
// a size that is not synchsafe.
uint64_t id3v2TagBytes(const uint8_t* h);
// h starts with "ID3", whatever follows.
bool looksLikeId3v2(const uint8_t* h);
// Bytes of the APE tag whose 32-byte footer is at f (its header included when
// flagged); 0 when f is no APE footer.
uint64_t apeTagBytes(const uint8_t* f);

// Where the audio of a stream starts, from position `from`.
struct StreamStart {
    enum Kind : uint8_t {
        frames,  // a frame chain starts at `at`
        plain,   // no tag and no frames at `at`: deliver from there, the decoder finds the frames
        scan,    // after a tag: the stream goes on at the first chain of `headers` frames from `at`
        skip,    // a tag too large to hold ends at `at`: skip to there and ask again (afterTag)
    };
    Answer answer = Answer::later;  // later: more bytes are needed to tell
    Kind kind = plain;
    uint64_t at = 0;
    int headers = 2;
};

// Walks over the leading ID3v2 tags from `from`. A tag is skipped by its size
// when its end is followed by frames, another tag, zero padding or the end of
// the stream; otherwise (a wrong size, an unknown version) the stream is
// found by its frames from inside the tag. Tags larger than holdLimit are
// skipped by their size unchecked (a fed stream cannot keep them).
StreamStart findStreamStart(ByteView& view, uint64_t from, bool afterTag, uint64_t holdLimit);

// A whole file as a byte view, up to `end`. Small reads are served from a
// window read ahead, so a walk over many small units (tags, packets) costs
// one file read per window rather than several per unit.
class FileView : public ByteView {
public:
    FileView(const InputFile& viewed, uint64_t viewEnd) : file(viewed), end(viewEnd) {}
    size_t read(uint64_t offset, uint8_t* out, size_t n, bool& more) override;

private:
    static constexpr size_t windowBytes = 64 * 1024;
    const InputFile& file;
    uint64_t end;
    std::vector<uint8_t> window;
    uint64_t windowAt = 0;
    size_t windowFilled = 0;
};

struct AudioRange {
    uint64_t begin = 0;  // first byte after the leading tags
    uint64_t end = 0;    // first byte of the trailing tags (the file's size without them)
};

// The bytes of a plain file between its leading and trailing tags.
AudioRange findAudioRange(const InputFile& file);

}  // namespace lombrix
