// SPDX-License-Identifier: MIT
// The bytes a host feeds a decoder handle, kept until the decoder's input
// reads them. The input reads whole chunks and takes a short read for the
// stream's end, so before the end is fed the handle decodes a frame only
// while enough bytes are queued that no read inside it can come up short
// (ready()); a read that still finds too few delivers nothing and marks the
// feed starved, which the handle reports instead of ending the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace velophon {

// Bytes a frame's decoding may read beyond the frame's start, besides the
// bytes stepped over before it: the chunk the ring holds, the chunk the
// reader steps into and the two chunks a look ahead may read (the sync
// search confirming a header behind the frame, the Info header's tag), with
// a chunk to spare for a frame longer than one chunk.
constexpr size_t feedFrameReach = 5 * 2048;

class FeedBuffer {
public:
    enum class Result { Ok, NoMemory, Ended };

    // Copies the bytes behind the queued ones; an ID3v2 tag at the stream's
    // start is dropped as it arrives. Grows the store when it must.
    Result feed(const void* data, size_t size);
    // No more bytes come: a trailing ID3v1 or APE tag not yet read is dropped.
    void end();
    bool ended() const { return ended_; }
    // The end came inside a leading ID3v2 tag: its size said more bytes than
    // the stream has, so the bytes dropped as its body may have been audio.
    bool endedInsideTag() const { return endedInsideTag_; }
    // A frame may be decoded now: the end is fed, or the queued bytes cover
    // the farthest a frame's decoding reads plus `gapLimit` bytes stepped over.
    bool ready(size_t gapLimit) const
    {
        return ended_ || (!inLeadingTags_ && queued() >= feedFrameReach + gapLimit);
    }
    // Bytes fed (tags dropped) and not yet read.
    size_t queued() const { return end_ - begin_; }
    // The first bytes of the stream after its ID3v2 tags are those of an
    // MPEG system stream (a pack start code): known once 4 of them are fed.
    bool startsWithPack() const { return startsWithPack_; }
    // The input's read: `bytes` bytes, fewer only at the fed end. Before the
    // end is fed, a read that finds fewer delivers nothing and sets starved().
    int32_t read(void* buffer, int32_t bytes);
    bool starved() const { return starved_; }
    // Back to an empty feed.
    void clear();

private:
    bool reserve(size_t more);
    // Drops leading ID3v2 tags as their bytes come, until the stream's first
    // byte after them is reached.
    void skipLeadingTags();

    std::unique_ptr<uint8_t[]> store_;
    size_t capacity_ = 0;
    size_t begin_ = 0;  // first byte not yet read
    size_t end_ = 0;    // behind the last byte fed
    bool ended_ = false;
    bool starved_ = false;
    bool endedInsideTag_ = false;
    // Until the first audio byte: the bytes of a leading tag still to drop.
    bool inLeadingTags_ = true;
    size_t tagBytesLeft_ = 0;
    bool startsWithPack_ = false;
};

}  // namespace velophon
