// SPDX-License-Identifier: MIT
#include "system/elementary_stream.h"

#include <algorithm>

#include "system/system_stream_demux.h"

namespace lombrix {

namespace {

// File bytes walked between two checkpoints of a system stream: a read walks
// at most this far before the bytes it wants.
constexpr uint64_t checkpointSpacing = 64 * 1024;

}  // namespace

void ElementaryStream::clear()
{
    segments.clear();
    totalBytes = 0;
    audioId = 0;
    walkedBytes = 0;
    checkpoints.clear();
    checkpoints.shrink_to_fit();
    view.reset();
    cursor = PacketCheckpoint{};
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

void ElementaryStream::appendPacket(const InputFile& file, uint64_t fileBytes, uint8_t streamId,
                                    uint64_t unitPosition, uint64_t payloadBytes)
{
    if (payloadBytes == 0) return;
    if (checkpoints.empty()) {
        audioId = streamId;
        walkedBytes = fileBytes;
        view.emplace(file, fileBytes);
    }
    if (checkpoints.empty() || unitPosition - checkpoints.back().unitPosition >= checkpointSpacing)
        checkpoints.push_back({unitPosition, totalBytes});
    totalBytes += payloadBytes;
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
    if (!checkpoints.empty()) {
        return readPackets(position, out,
                           static_cast<size_t>(std::min<uint64_t>(bytes, totalBytes - position)));
    }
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

size_t ElementaryStream::readPackets(uint64_t position, unsigned char* out, size_t bytes) const
{
    // The walk starts at the last checkpoint at or before position, or where
    // the previous read stopped when that is nearer.
    auto after = std::upper_bound(checkpoints.begin(), checkpoints.end(), position,
                                  [](uint64_t p, const PacketCheckpoint& c) { return p < c.streamOffset; });
    PacketCheckpoint at = *(after - 1);
    if (cursor.streamOffset <= position && cursor.streamOffset > at.streamOffset) at = cursor;

    size_t done = 0;
    while (done < bytes && at.unitPosition < walkedBytes) {
        SystemUnit unit;
        readSystemUnit(*view, at.unitPosition, unit);
        if (unit.end) break;
        if (unit.audio && unit.packetId == audioId && unit.payloadBytes > 0) {
            const uint64_t packetEnd = at.streamOffset + unit.payloadBytes;
            if (packetEnd > position + done) {
                const uint64_t inPacket = position + done - at.streamOffset;
                const uint64_t wanted = std::min<uint64_t>(bytes - done, unit.payloadBytes - inPacket);
                bool more = false;  // a file: every byte is at hand
                const size_t got =
                    view->read(unit.payloadAt + inPacket, out + done, static_cast<size_t>(wanted), more);
                done += got;
                if (got < wanted) break;  // the file shrank under us
                if (done == bytes) {
                    cursor = at;  // this packet may hold the next read's first byte
                    break;
                }
            }
            at.streamOffset = packetEnd;
        }
        at.unitPosition = unit.next;
    }
    return done;
}

}  // namespace lombrix
