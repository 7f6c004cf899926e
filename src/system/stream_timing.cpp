// SPDX-License-Identifier: MIT
#include "system/stream_timing.h"

#include <algorithm>

namespace lombrix {

namespace {

// Where time 0 lies: the first frame, or the frame after it when the first
// one only carries the VBR header.
uint64_t origin(const StreamTiming& t)
{
    const uint64_t tagFrame = t.vbr.present ? static_cast<uint64_t>(t.first.header.frameBytes) : 0;
    return std::min(t.streamBytes, t.first.position + tagFrame);
}

// Bytes of audio after time 0.
uint64_t audioBytes(const StreamTiming& t)
{
    return t.streamBytes - origin(t);
}

// The total byte count the table of contents refers to.
double tocBytes(const StreamTiming& t)
{
    return t.vbr.bytes != 0 ? static_cast<double>(t.vbr.bytes) : static_cast<double>(audioBytes(t));
}

bool useToc(const StreamTiming& t)
{
    return t.vbr.hasToc && t.vbr.frames != 0 && !t.proportional;
}

// Bytes of the first `frames` frames on average: from the VBR header's counts
// when it has both, else from the first frame's bit rate (kbit/s * 125 = bytes/s).
uint64_t bytesForFrames(const StreamTiming& t, uint64_t frames)
{
    if (t.vbr.present && t.vbr.frames != 0 && t.vbr.bytes != 0) return frames * t.vbr.bytes / t.vbr.frames;
    const AudioFrameHeader& h = t.first.header;
    return frames * static_cast<uint64_t>(h.samplesPerFrame) * static_cast<uint64_t>(h.bitrateKbps) * 125 /
           static_cast<uint64_t>(h.sampleRateHz);
}

}  // namespace

int64_t durationMs(const StreamTiming& t)
{
    if (!t.hasFirst) return -1;
    const AudioFrameHeader& h = t.first.header;
    if (t.vbr.present && t.vbr.frames != 0) {
        return static_cast<int64_t>(uint64_t{t.vbr.frames} * static_cast<uint64_t>(h.samplesPerFrame) * 1000 /
                                    static_cast<uint64_t>(h.sampleRateHz));
    }
    if (h.bitrateKbps == 0) return -1;
    return static_cast<int64_t>(audioBytes(t) * 8 / static_cast<uint64_t>(h.bitrateKbps));
}

uint64_t estimatedPosition(const StreamTiming& t, int64_t ms)
{
    const int64_t duration = durationMs(t);
    if (!t.hasFirst || duration <= 0 || ms <= 0) return 0;
    if (ms >= duration) return t.streamBytes;
    const AudioFrameHeader& h = t.first.header;

    if (t.proportional) {
        return static_cast<uint64_t>(static_cast<double>(t.streamBytes) * static_cast<double>(ms) /
                                     static_cast<double>(duration));
    }
    if (useToc(t)) {
        const double percent = static_cast<double>(ms) * 100.0 / static_cast<double>(duration);
        const int index = std::clamp(static_cast<int>(percent), 0, 99);
        const double low = t.vbr.toc[index];
        const double high = index < 99 ? t.vbr.toc[index + 1] : 256.0;
        const double fraction = (low + (high - low) * (percent - index)) / 256.0;
        return origin(t) + static_cast<uint64_t>(fraction * tocBytes(t));
    }
    // Frame arithmetic: frame k starts within a byte or two of k times the average frame size.
    const uint64_t frame = static_cast<uint64_t>(ms) * static_cast<uint64_t>(h.sampleRateHz) /
                           (1000 * static_cast<uint64_t>(h.samplesPerFrame));
    const uint64_t at = origin(t) + bytesForFrames(t, frame);
    return at >= origin(t) + 2 ? at - 2 : origin(t);
}

int64_t timeAtPosition(const StreamTiming& t, uint64_t position)
{
    const int64_t duration = durationMs(t);
    if (!t.hasFirst || duration <= 0 || position <= origin(t)) return 0;
    if (position >= t.streamBytes) return duration;
    const AudioFrameHeader& h = t.first.header;

    if (t.proportional) {
        return static_cast<int64_t>(static_cast<double>(position) * static_cast<double>(duration) /
                                    static_cast<double>(t.streamBytes));
    }
    if (useToc(t)) {
        const double fraction = static_cast<double>(position - origin(t)) / tocBytes(t) * 256.0;
        int index = 0;
        while (index < 99 && t.vbr.toc[index + 1] <= fraction) ++index;
        const double low = t.vbr.toc[index];
        const double high = index < 99 ? t.vbr.toc[index + 1] : 256.0;
        const double within = high > low ? std::clamp((fraction - low) / (high - low), 0.0, 1.0) : 0.0;
        return static_cast<int64_t>((index + within) * static_cast<double>(duration) / 100.0);
    }
    // The frame number nearest to the position's average-size estimate.
    const uint64_t perFrame1000 = bytesForFrames(t, 1000);
    if (perFrame1000 == 0) return 0;
    const uint64_t frame = ((position - origin(t)) * 1000 + perFrame1000 / 2) / perFrame1000;
    return static_cast<int64_t>(frame * static_cast<uint64_t>(h.samplesPerFrame) * 1000 /
                                static_cast<uint64_t>(h.sampleRateHz));
}

}  // namespace lombrix
