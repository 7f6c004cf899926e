// SPDX-License-Identifier: MIT
// The stream a host feeds itself: bytes queued by lombrixFeed on any thread
// and taken by sysReadStream, which waits while too few have arrived and the
// feed has not ended. On the way the fed bytes get the same treatment as a
// file: leading ID3v2 tags are skipped, a system stream is demultiplexed as
// it arrives, and trailing ID3v1 and APE tags are held back and dropped. A
// frame is handed out once the header after it has arrived, so that the
// bytes after the last frame wait for the end of the feed, where they are
// recognised as tags or delivered.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "system/audio_frame_header.h"
#include "system/byte_view.h"

namespace lombrix {

class FedStream {
public:
    // Queues bytes; false (nothing queued) after the feed has ended.
    bool feed(const void* data, size_t bytes);
    void end();
    // Forgets queued bytes and the end, so a new feed can start.
    void reset();
    // Takes up to bytes into buffer, waiting for data; 0 once the feed has ended and all is read.
    size_t read(void* buffer, size_t bytes);
    // Fed bytes not yet read or dropped.
    size_t queued() const;
    // For a feeder that stays a little ahead of the reads: waits while
    // limit bytes or more are queued; false once the feed has ended.
    bool waitForRoom(size_t limit);
    uint64_t bytesRead() const;
    // The feed has ended and every byte of it is read.
    bool drained() const;
    // The time of the frames walked, once the feed has ended and been read
    // to its end; -1 before that and when no frames could be walked (a
    // system stream, free format).
    int64_t durationMs() const;
    // The stream starts with a pack: it is demultiplexed.
    bool isSystemStream() const;

private:
    // The fed bytes at hand, by their offset in the feed.
    class HeldBytes : public ByteView {
    public:
        explicit HeldBytes(const FedStream& fed) : stream(fed) {}
        size_t read(uint64_t offset, uint8_t* out, size_t n, bool& more) override;

    private:
        const FedStream& stream;
    };

    enum class Phase : uint8_t {
        leading,  // finding the first frame past any leading tags
        scan,     // after a doubtful tag: looking for a sure chain of frames
        walk,     // stepping from frame to frame; `position` is the last frame whose header is sound
        stuck,    // no header after the frame at `position`: a trailing tag, or junk before more frames
        search,   // no frames known: bytes go out as they come, while a chain is looked for
        pass,     // frames whose length cannot be told (free format): bytes go out as they come
        system,   // demultiplexing a system stream at `position`
        done,
    };

    // One step of the processing with the bytes at hand; false when it needs more.
    bool step();
    // At the end of the feed: what is held goes out, without trailing tags.
    void finish();
    void release(uint64_t to);
    void releaseRange(uint64_t from, uint64_t to);
    void dropBefore(uint64_t offset);
    size_t heldBytes() const { return held.size() - heldHead; }
    uint64_t heldEnd() const { return heldBase + heldBytes(); }
    bool startWalk(uint64_t at);
    size_t deliverable() const { return out.size() - outHead; }

    mutable std::mutex lock;
    std::condition_variable arrived;
    std::condition_variable roomMade;  // bytes were read, or the feed ended or was reset
    std::vector<unsigned char> held;   // from heldHead: fed bytes not yet handed out or dropped
    size_t heldHead = 0;
    uint64_t heldBase = 0;           // feed offset of held[heldHead]
    uint64_t skipUntil = 0;          // bytes before this offset are dropped as they arrive
    std::vector<unsigned char> out;  // bytes handed out and not yet read
    size_t outHead = 0;
    uint64_t taken = 0;
    bool ended = false;

    Phase phase = Phase::leading;
    uint64_t position = 0;
    uint64_t released = 0;  // bytes before this offset are handed out or dropped
    uint64_t scanFrom = 0;  // stuck: where the chain search goes on
    bool afterTag = false;
    int chainHeaders = 2;
    AudioFrameHeader first;    // the first frame of the stream
    AudioFrameHeader current;  // walk and stuck: the frame at position
    uint8_t audioId = 0;       // system: the audio stream followed
    bool systemStream = false;
    uint64_t walkedSamples = 0;  // per channel, of the frames handed out by the walk
};

}  // namespace lombrix
