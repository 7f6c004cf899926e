// SPDX-License-Identifier: MIT
// The stream opened by path: a plain audio file without its tags, or the
// audio of a system stream. Reads, seeks and queries may come from different
// threads (the library's fill and the host), so each takes the stream's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "lombrix.h"
#include "system/elementary_stream.h"
#include "system/frame_index.h"
#include "system/input_file.h"
#include "system/stream_timing.h"

namespace lombrix {

class FileStream {
public:
    // Opens path; systemStream chooses the audio of a system stream. False when
    // the file cannot be opened or (system stream) holds no audio packets.
    bool open(const char* path, bool systemStream);
    // The same over `bytes` bytes at data, read in place: they outlive the stream.
    bool openMemory(const void* data, size_t bytes, bool systemStream);
    void close();
    bool isOpen() const;

    size_t read(void* buffer, size_t bytes);
    int64_t durationMs() const;
    // Moves to the start of the frame holding ms; the time reached, or -1.
    int64_t seekMs(int64_t ms);
    // Right after a seek: moves back to the frames the decoder needs before
    // the one reached; the frames moved back, 0 when nothing is to be done.
    int64_t rewindForPreroll();
    int64_t position() const;
    int64_t size() const;
    // From the first frame's encoder tag: the samples the encoder added before
    // the audio and after it, and the samples encoded (the frames' samples
    // less both); -1 without a sound tag.
    int64_t encoderDelay() const;
    int64_t encoderPadding() const;
    int64_t lengthSamples() const;
    bool isSystemStream() const;
    // The first frame's encoder tag, as read at the open.
    VbrHeader firstFrameHeader() const;
    // The text tags, read at the open (with the encoder tag's ReplayGain where
    // they give none); valid until the stream is closed or opened again.
    const LombrixTags& tags() const { return textTags; }
    // The frames' samples (per channel) in all, VBR header frames not
    // counted; -1 when the frames could not be indexed.
    int64_t totalSamples() const;
    // The sampling rate of the first frame in Hz, 0 when none was found.
    int32_t sampleRate() const;
    // Moves to the start of the frame holding sample `sample` (the end when
    // it is past the last frame); the samples before that frame, or -1 when
    // the frames are not indexed.
    int64_t seekSample(uint64_t sample);
    // Samples (per channel) of the audio frames before the read position,
    // while it stands at a frame start the frame index knows (after the open
    // or a seek, before any read); -1 otherwise.
    int64_t samplesBeforePosition() const;

private:
    // The rest of an open once `file` is open.
    bool openOpened(bool systemStream);
    // seekSample with the lock held.
    int64_t seekIndexed(uint64_t sample);

    mutable std::mutex lock;
    InputFile file;
    ElementaryStream stream;
    StreamTiming timing;
    FrameIndex index;
    uint64_t readPosition = 0;
    // The last seek by the index: where it landed, and where the decoder should start.
    uint64_t seekLanded = UINT64_MAX;
    uint64_t seekReadFrom = 0;
    uint32_t seekPreroll = 0;
    int64_t samplesBefore = 0;  // what samplesBeforePosition answers
    LombrixTags textTags{};
    bool opened = false;
    bool demultiplexed = false;  // the audio of a system stream
};

}  // namespace lombrix
