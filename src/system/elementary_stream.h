// SPDX-License-Identifier: MIT
// The audio elementary stream as a list of byte ranges of a file: one range
// for a plain audio file (the bytes between its tags), one per audio packet
// payload for a system stream. Positions are offsets in the elementary stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "system/input_file.h"

namespace lombrix {

struct StreamSegment {
    uint64_t fileOffset = 0;
    uint64_t length = 0;
    uint64_t streamOffset = 0;  // elementary position of the segment's first byte
};

class ElementaryStream {
public:
    void clear();
    // Appends a file range; empty ranges are dropped, adjacent ones merged.
    void append(uint64_t fileOffset, uint64_t length);
    uint64_t size() const { return totalBytes; }
    bool empty() const { return totalBytes == 0; }

    // Reads up to bytes at an elementary position from file; returns the bytes read.
    size_t readAt(const InputFile& file, uint64_t position, void* buffer, size_t bytes) const;

private:
    size_t segmentHolding(uint64_t position) const;

    std::vector<StreamSegment> segments;
    uint64_t totalBytes = 0;
};

}  // namespace lombrix
