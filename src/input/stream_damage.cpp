// SPDX-License-Identifier: MIT
#include "input/stream_damage.h"

namespace velophon {

void noteFrameFound(StreamDamage& damage, int32_t bytesStepped, int32_t frameBytes)
{
    // Between two frames the search steps over what the last frame left
    // unread (ancillary data, padding): never a whole frame. More than that
    // is data that was not a frame of this stream.
    const int32_t previous = damage.lastFrameBytes;
    if (damage.framesFound > 0 && previous > 4 && bytesStepped > previous - 4) {
        if (damage.gaps.load(std::memory_order_relaxed) == 0)
            damage.firstGapFrame.store(damage.framesFound, std::memory_order_relaxed);
        // Whole frames: what the last frame left unread is part of the step.
        const uint32_t frames = static_cast<uint32_t>(bytesStepped / previous);
        damage.framesSkipped.fetch_add(frames > 0 ? frames : 1, std::memory_order_relaxed);
        damage.gaps.fetch_add(1, std::memory_order_release);
    }
    ++damage.framesFound;
    damage.lastFrameBytes = frameBytes;
}

void noteFrameSkipped(StreamDamage& damage)
{
    damage.lastFrameBytes = 0;
}

void restartDamageWatch(StreamDamage& damage)
{
    damage.framesFound = 0;
    damage.lastFrameBytes = 0;
}

void clearStreamDamage(StreamDamage& damage)
{
    restartDamageWatch(damage);
    damage.gaps.store(0);
    damage.framesSkipped.store(0);
    damage.firstGapFrame.store(0);
}

DamageCounts streamDamage(const StreamDamage& damage)
{
    DamageCounts counts{};
    counts.gaps = damage.gaps.load(std::memory_order_acquire);
    counts.framesSkipped = damage.framesSkipped.load(std::memory_order_relaxed);
    counts.firstGapFrame = damage.firstGapFrame.load(std::memory_order_relaxed);
    return counts;
}

}  // namespace velophon
