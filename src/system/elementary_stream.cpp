// SPDX-License-Identifier: MIT
#include "system/elementary_stream.h"

#include <algorithm>

namespace lombrix {

void ElementaryStream::clear()
{
    segments.clear();
    totalBytes = 0;
}

void ElementaryStream::append(uint64_t fileOffset, uint64_t length)
{
    if (length == 0) return;
    if (!segments.empty()) {
        StreamSegment& last = segments.back();
        if (last.fileOffset + last.length == fileOffset) {
            last.length += length;
            totalBytes += length;
            return;
        }
    }
    segments.push_back({fileOffset, length, totalBytes});
    totalBytes += length;
}

size_t ElementaryStream::segmentHolding(uint64_t position) const
{
    // The last segment starting at or before position.
    auto after = std::upper_bound(segments.begin(), segments.end(), position,
                                  [](uint64_t p, const StreamSegment& s) { return p < s.streamOffset; });
    return static_cast<size_t>(after - segments.begin()) - 1;
}

size_t ElementaryStream::readAt(const InputFile& file, uint64_t position, void* buffer, size_t bytes) const
{
    if (position >= totalBytes || bytes == 0) return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    for (size_t i = segmentHolding(position); i < segments.size() && done < bytes; ++i) {
        const StreamSegment& s = segments[i];
        const uint64_t inSegment = position + done - s.streamOffset;
        const uint64_t wanted = std::min<uint64_t>(bytes - done, s.length - inSegment);
        const size_t got = file.readAt(s.fileOffset + inSegment, out + done, static_cast<size_t>(wanted));
        done += got;
        if (got < wanted) break;  // the file shrank under us
    }
    return done;
}

}  // namespace lombrix
