// SPDX-License-Identifier: MIT
// The audio elementary stream of a file, read by elementary position. A plain
// audio file keeps its byte ranges (one: the bytes between its tags). A system
// stream keeps only a coarse index of the packet walk, one checkpoint per
// stretch of file, and a read walks the packets again from the nearest one:
// what is kept stays small however tiny the packets are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "system/audio_tags.h"
#include "system/input_file.h"

namespace lombrix {

struct StreamSegment {
    uint64_t fileOffset = 0;
    uint64_t length = 0;
    uint64_t streamOffset = 0;  // elementary position of the segment's first byte
};

// A place in the walk of a system stream: the start of a unit, and the
// elementary position of the audio that follows it.
struct PacketCheckpoint {
    uint64_t unitPosition = 0;
    uint64_t streamOffset = 0;
};

class ElementaryStream {
public:
    void clear();
    // Appends a file range; empty ranges are dropped, adjacent ones merged.
    void append(uint64_t fileOffset, uint64_t length);
    // Appends the payload of an audio packet of a system stream of the given
    // size (in bytes, as walked); the unit holding it starts at unitPosition.
    // Every packet of the stream's audio id is appended, in walk order.
    void appendPacket(const InputFile& file, uint64_t fileBytes, uint8_t streamId, uint64_t unitPosition,
                      uint64_t payloadBytes);
    uint64_t size() const { return totalBytes; }
    bool empty() const { return totalBytes == 0; }

    // Reads up to bytes at an elementary position from file; returns the bytes read.
    size_t readAt(const InputFile& file, uint64_t position, void* buffer, size_t bytes) const;

private:
    size_t segmentHolding(uint64_t position) const;

    size_t readPackets(uint64_t position, unsigned char* out, size_t bytes) const;

    std::vector<StreamSegment> segments;
    uint64_t totalBytes = 0;

    // A system stream: its audio id, the checkpoints, the bytes of the file
    // walked, and the view and last place reached, which make a sequential
    // read go on where the previous one stopped (the owner serialises reads).
    uint8_t audioId = 0;
    uint64_t walkedBytes = 0;
    std::vector<PacketCheckpoint> checkpoints;
    mutable std::optional<FileView> view;
    mutable PacketCheckpoint cursor;
};

}  // namespace lombrix
