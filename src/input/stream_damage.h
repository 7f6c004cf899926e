// SPDX-License-Identifier: MIT
// Damage met while decoding: the places where the sync search had to step
// over more than a frame's remaining bytes to find the next header (damaged
// or missing data). The frame driver notes each frame found; the host reads
// the counts through a command.
#pragma once

#include <atomic>
#include <cstdint>

namespace velophon {

struct StreamDamage {
    // Decoding thread only.
    uint32_t framesFound = 0;    // frame headers found since the input last started
    int32_t lastFrameBytes = 0;  // the length of the last frame found; 0 when unknown (free format)
    // Written by the decoding thread, read by the host.
    std::atomic<uint32_t> gaps{0};
    std::atomic<uint32_t> framesSkipped{0};
    std::atomic<uint32_t> firstGapFrame{0};
};

// A frame header was found after the sync search stepped over `bytesStepped`
// bytes; the frame is `frameBytes` long (0 when its header gives no length).
void noteFrameFound(StreamDamage& damage, int32_t bytesStepped, int32_t frameBytes);

// The frame found last is of a kind the decoder skips: its length says
// nothing about where the next frame starts, so the next step is no gap.
void noteFrameSkipped(StreamDamage& damage);

// The input starts again (a new stream, a restart after a seek): where it
// begins is not a gap. The counts stay.
void restartDamageWatch(StreamDamage& damage);
// A new stream: the counts go back to zero.
void clearStreamDamage(StreamDamage& damage);

struct DamageCounts {
    uint32_t gaps;
    uint32_t framesSkipped;
    uint32_t firstGapFrame;
};
DamageCounts streamDamage(const StreamDamage& damage);

}  // namespace velophon
