// SPDX-License-Identifier: MIT
// Time in an audio stream: its duration and the byte position of a time,
// from the first frame's parameters and, when the stream has one, its VBR
// header.
#pragma once

#include <cstdint>

#include "system/frame_scan.h"
#include "system/vbr_header.h"

namespace lombrix {

struct StreamTiming {
    FrameAt first;  // the first frame of the stream
    bool hasFirst = false;
    VbrHeader vbr;
    uint64_t streamBytes = 0;
    bool proportional = false;  // a system stream: positions scale with time
};

// Duration in milliseconds, -1 when it cannot be told.
int64_t durationMs(const StreamTiming& timing);
// Where to look for the frame holding time ms (the search then moves to the
// next frame start at or after this position).
uint64_t estimatedPosition(const StreamTiming& timing, int64_t ms);
// The time at which the frame starting at position begins.
int64_t timeAtPosition(const StreamTiming& timing, uint64_t position);

}  // namespace lombrix
