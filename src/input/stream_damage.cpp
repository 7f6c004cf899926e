// SPDX-License-Identifier: MIT
#include "input/stream_damage.h"

#include "boundary/library_state.h"
#include "decode/frame_header.h"

namespace velophon {

namespace {

// The length in bytes of the frame whose header was parsed last; 0 for free
// format or a header that gives no length.
int32_t currentFrameBytes()
{
    const FrameHeader& header = state.decode.frame.header;
    const int32_t kbps = bitrateKbps();
    const int32_t hz = sampleRateHz();
    if (kbps <= 0 || hz <= 0) return 0;
    if (header.layer == 1) return (12000 * kbps / hz + header.paddingBit) * 4;
    if (header.layer == 2 || header.layer == 3) return 144000 * kbps / hz + header.paddingBit;
    return 0;
}

}  // namespace

void noteFrameFound(int32_t bytesStepped)
{
    StreamDamage& damage = state.input.damage;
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
    damage.lastFrameBytes = currentFrameBytes();
}

void noteFrameSkipped()
{
    state.input.damage.lastFrameBytes = 0;
}

void restartDamageWatch()
{
    state.input.damage.framesFound = 0;
    state.input.damage.lastFrameBytes = 0;
}

void clearStreamDamage()
{
    StreamDamage& damage = state.input.damage;
    restartDamageWatch();
    damage.gaps.store(0);
    damage.framesSkipped.store(0);
    damage.firstGapFrame.store(0);
}

DamageCounts streamDamage()
{
    const StreamDamage& damage = state.input.damage;
    DamageCounts counts{};
    counts.gaps = damage.gaps.load(std::memory_order_acquire);
    counts.framesSkipped = damage.framesSkipped.load(std::memory_order_relaxed);
    counts.firstGapFrame = damage.firstGapFrame.load(std::memory_order_relaxed);
    return counts;
}

}  // namespace velophon
