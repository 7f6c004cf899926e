// Demultiplexing an MPEG system stream (MPEG-1 system or MPEG-2 program
// stream): the payloads of the first audio stream's packets, in file order,
// without their packet headers. Every other stream is passed over.
#pragma once

#include <cstdint>

#include "system/elementary_stream.h"
#include "system/input_file.h"

namespace lombrix {

// The file starts with a pack start code.
bool startsWithPack(const InputFile& file);

struct DemuxResult {
    int32_t audioStreamId = 0;  // 0xC0..0xDF, 0 when no audio packet was found
    bool whole = false;         // the scan reached the end of the file
};

// Collects the audio payloads into audio, stopping once it holds at least
// enoughBytes (0: scan the whole file). Damaged packets are skipped: every
// length is checked against the bytes present and against the start code
// that must follow the packet.
DemuxResult demuxSystemStream(const InputFile& file, ElementaryStream& audio, uint64_t enoughBytes);

}  // namespace lombrix
