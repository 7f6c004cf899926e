// SPDX-License-Identifier: MIT
// An index of the frames of an audio stream, built once at open by walking
// every frame header: the exact number of samples (hence the duration) and,
// about once a second of audio, where a frame starts and how many samples
// come before it. A seek walks from the entry before its time to the frame
// holding it. The table stays small whatever the stream holds: when it is
// full, every other entry goes and the spacing doubles. A seek allocates
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "system/elementary_stream.h"
#include "system/frame_scan.h"
#include "system/input_file.h"

namespace lombrix {

// The frames before a seek's target that the decoder must see again for the
// target frame to come out as in a continuous decode: the Layer III bit
// reservoir reaches up to 511 bytes back, the overlap and the synthesis
// history one frame.
constexpr size_t maxPrerollFrames = 48;

struct FrameSpot {
    uint64_t position = 0;  // elementary position of the frame's header
    uint64_t samples = 0;   // samples (per channel) of the audio frames before it
};

class FrameIndex {
public:
    // Walks the frames of stream from first. Frames carrying a VBR header
    // count no samples (the decoder does not play them); junk between frames
    // is passed over to the next chain of frames.
    void build(const InputFile& file, const ElementaryStream& stream, const FrameAt& first);
    void clear();
    bool ready() const { return sampleRate != 0; }

    uint64_t totalSamples() const { return samples; }
    uint64_t frameCount() const { return frames; }
    int32_t rate() const { return sampleRate; }
    // The end of the last whole frame.
    uint64_t audioEnd() const { return end; }

    // The frame holding sample `target` (the end when it is past the last),
    // and where the decoder should start reading so that this frame decodes
    // as in a continuous decode.
    struct Located {
        FrameSpot frame;
        uint64_t readFrom = 0;
        uint32_t prerollFrames = 0;  // frames from readFrom to the frame
    };
    Located locate(const InputFile& file, const ElementaryStream& stream, uint64_t target) const;

    size_t entryCount() const { return entries.size(); }

private:
    void add(const FrameSpot& spot);

    std::vector<FrameSpot> entries;
    uint64_t spacing = 0;  // samples between entries
    uint64_t samples = 0;
    uint64_t frames = 0;
    uint64_t end = 0;
    int32_t sampleRate = 0;
    // A free-format stream's frame length without padding (0 for a stream with bit rates).
    int32_t freeFormatBytes = 0;
    AudioFrameHeader firstHeader;
    // The window a seek's walk reads through, allocated by the build so
    // that a seek allocates nothing (the owner serialises seeks).
    mutable std::vector<uint8_t> seekWindow;
};

}  // namespace lombrix
