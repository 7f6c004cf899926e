// SPDX-License-Identifier: MIT
#include "handle/feed_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace velophon {

namespace {

constexpr size_t firstCapacity = 64 * 1024;
constexpr size_t id3v2HeaderBytes = 10;
constexpr size_t id3v1Bytes = 128;
constexpr size_t apeFooterBytes = 32;

uint32_t little32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

bool FeedBuffer::reserve(size_t more)
{
    if (capacity_ - end_ >= more) return true;
    // The bytes already read go first; the store grows only when that is not enough.
    if (begin_ > 0) {
        std::memmove(store_.get(), store_.get() + begin_, queued());
        end_ -= begin_;
        begin_ = 0;
        if (capacity_ - end_ >= more) return true;
    }
    const size_t wanted = std::max({firstCapacity, 2 * capacity_, end_ + more});
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[wanted]);
    if (!grown) return false;
    if (end_ > 0) std::memcpy(grown.get(), store_.get(), end_);
    store_ = std::move(grown);
    capacity_ = wanted;
    return true;
}

void FeedBuffer::skipLeadingTags()
{
    static constexpr uint8_t id3[] = {'I', 'D', '3'};
    static constexpr uint8_t pack[] = {0x00, 0x00, 0x01, 0xBA};
    // The bytes there so far agree with the pattern's start.
    auto startsLike = [](const uint8_t* at, size_t have, const uint8_t* pattern, size_t length) {
        return std::memcmp(at, pattern, std::min(have, length)) == 0;
    };
    while (inLeadingTags_) {
        if (tagBytesLeft_ > 0) {
            const size_t dropped = std::min(tagBytesLeft_, queued());
            begin_ += dropped;
            tagBytesLeft_ -= dropped;
            if (tagBytesLeft_ > 0) return;
        }
        const uint8_t* at = store_.get() + begin_;
        const size_t have = queued();
        if (have == 0) {
            if (ended_) inLeadingTags_ = false;
            return;
        }
        if (startsLike(at, have, id3, sizeof id3)) {
            if (have < id3v2HeaderBytes) {
                // Wait for the whole header; a stub at the end is left to the decoder.
                if (ended_) inLeadingTags_ = false;
                return;
            }
            // The size: four 7-bit bytes, then a footer of 10 bytes when flagged.
            const size_t size = static_cast<size_t>(at[6] & 0x7F) << 21 |
                                static_cast<size_t>(at[7] & 0x7F) << 14 |
                                static_cast<size_t>(at[8] & 0x7F) << 7 | static_cast<size_t>(at[9] & 0x7F);
            tagBytesLeft_ = id3v2HeaderBytes + size + ((at[5] & 0x10) != 0 ? 10 : 0);
            continue;
        }
        // The stream begins here; whether with a pack start code is known at four bytes.
        if (have < sizeof pack && !ended_ && startsLike(at, have, pack, sizeof pack)) return;
        startsWithPack_ = have >= sizeof pack && std::memcmp(at, pack, sizeof pack) == 0;
        inLeadingTags_ = false;
    }
}

FeedBuffer::Result FeedBuffer::feed(const void* data, size_t size)
{
    if (ended_) return Result::Ended;
    auto* bytes = static_cast<const uint8_t*>(data);
    // The part of a leading tag that arrives behind nothing queued is never stored.
    if (inLeadingTags_ && tagBytesLeft_ > 0 && queued() == 0) {
        const size_t dropped = std::min(tagBytesLeft_, size);
        tagBytesLeft_ -= dropped;
        bytes += dropped;
        size -= dropped;
    }
    if (size == 0) return Result::Ok;
    if (!reserve(size)) return Result::NoMemory;
    std::memcpy(store_.get() + end_, bytes, size);
    end_ += size;
    skipLeadingTags();
    return Result::Ok;
}

void FeedBuffer::end()
{
    if (ended_) return;
    ended_ = true;
    skipLeadingTags();
    endedInsideTag_ = inLeadingTags_ && tagBytesLeft_ > 0;
    inLeadingTags_ = false;
    // Trailing tags, where their bytes have not been read yet.
    const uint8_t* first = store_.get() + begin_;
    if (queued() >= id3v1Bytes && std::memcmp(first + queued() - id3v1Bytes, "TAG", 3) == 0)
        end_ -= id3v1Bytes;
    if (queued() >= apeFooterBytes) {
        const uint8_t* footer = first + queued() - apeFooterBytes;
        if (std::memcmp(footer, "APETAGEX", 8) == 0) {
            // The size counts the items and the footer; a header may come before them.
            const size_t tag = little32(footer + 12) + ((little32(footer + 20) & 0x80000000u) != 0 ? 32 : 0);
            if (tag >= apeFooterBytes && tag <= queued()) end_ -= tag;
        }
    }
}

int32_t FeedBuffer::read(void* buffer, int32_t bytes)
{
    if (bytes <= 0) return 0;
    const size_t asked = static_cast<size_t>(bytes);
    if (queued() < asked && !ended_) {
        starved_ = true;
        return 0;
    }
    const size_t given = std::min(asked, queued());
    if (given > 0) std::memcpy(buffer, store_.get() + begin_, given);
    begin_ += given;
    return static_cast<int32_t>(given);
}

void FeedBuffer::clear()
{
    begin_ = end_ = 0;
    ended_ = starved_ = startsWithPack_ = endedInsideTag_ = false;
    inLeadingTags_ = true;
    tagBytesLeft_ = 0;
}

}  // namespace velophon
