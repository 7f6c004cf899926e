// SPDX-License-Identifier: MIT
// Demultiplexing an MPEG system stream (MPEG-1 system or MPEG-2 program
// stream): the payloads of the first audio stream's packets, in stream order,
// without their packet headers. Every other stream is passed over. The walk
// goes one unit (pack header, system header, packet) at a time over a byte
// view, so a file and a fed stream are demultiplexed the same way.
#pragma once

#include <cstdint>

#include "system/byte_view.h"
#include "system/elementary_stream.h"
#include "system/input_file.h"

namespace lombrix {

// The first four bytes are a pack start code.
bool isPackStart(const uint8_t* bytes);
// The file starts with a pack start code.
bool startsWithPack(const InputFile& file);

// One step of the walk through a system stream.
struct SystemUnit {
    uint64_t next = 0;       // where the walk goes on
    bool end = false;        // nothing more follows
    uint8_t packetId = 0;    // the id of a packet, 0 for anything else
    bool audio = false;      // an audio packet whose header is sound
    uint64_t payloadAt = 0;  // an audio packet: its payload (after the packet header)
    uint64_t payloadBytes = 0;
};

// Reads the unit at position. Damaged packets are skipped: every length is
// checked against the bytes present and against the start code that must
// follow the packet (some multiplexers put zero bytes before it). later: the
// bytes needed have not arrived.
Answer readSystemUnit(ByteView& view, uint64_t position, SystemUnit& unit);

struct DemuxResult {
    int32_t audioStreamId = 0;  // 0xC0..0xDF, 0 when no audio packet was found
    bool whole = false;         // the scan reached the end of the file
};

// Collects the audio payloads into audio, stopping once it holds at least
// enoughBytes (0: scan the whole file).
DemuxResult demuxSystemStream(const InputFile& file, ElementaryStream& audio, uint64_t enoughBytes);

// The audio stream of a system stream: the first audio stream id seen.
inline bool isAudioStreamId(uint8_t id)
{
    return id >= 0xC0 && id <= 0xDF;
}

}  // namespace lombrix
