// SPDX-License-Identifier: MIT
// One stream of the system layer, with everything it needs: the side that
// reads a file or bytes in memory (tags skipped, a system stream
// demultiplexed, the frame index), the fed side a host or a descriptor feed
// fills, which of the two the reads take, and the file's text tags. The
// exported functions serve one such stream; each lombrix_stream is another.
// Nothing in it is shared with another stream.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "lombrix.h"
#include "system/descriptor_feed.h"
#include "system/fed_stream.h"
#include "system/file_stream.h"

namespace lombrix {

class SystemStream {
public:
    ~SystemStream() { shutdown(); }

    // What path holds (a LOMBRIX_PROBE_* value). A path that cannot seek is
    // started as a descriptor feed of the fed side, which the open after it takes.
    int32_t probe(const char* path);
    // The first two header bytes of the first audio frame of the system
    // stream probed last, 0 when none.
    uint32_t probedPattern() const { return pattern.load(); }
    // Opens path for reading (selector LOMBRIX_SELECT_SYSTEM_AUDIO: the audio
    // of a system stream); a handle number (1..0x7FFF), -1 when refused.
    int32_t open(const char* path, uint32_t selector);
    // The same over bytes in memory; they outlive the stream.
    int32_t openMemory(const void* data, size_t bytes, uint32_t selector);
    // Up to bytes into buffer: from the open file, else from the fed side.
    size_t read(void* buffer, size_t bytes);
    void close();
    // A LOMBRIX_REQUEST_* request as sysPassThrough answers it.
    intptr_t request(intptr_t request, intptr_t argument);

    // The fed side.
    bool feed(const void* data, size_t bytes) { return fed.feed(data, bytes); }
    void feedEnd() { fed.end(); }
    void feedReset();
    size_t queued() const { return fed.queued(); }

    // The file side, for what the requests do not carry.
    FileStream& fileSide() { return file; }
    bool readingFileSide() const { return readingFile.load(); }

    // Ends the feed and its descriptor thread, so that no read is left waiting.
    void shutdown();

private:
    int32_t nextHandle();

    FileStream file;
    FedStream fed;
    // A path that cannot seek, opened by a probe and fed to the fed side.
    DescriptorFeed descriptorFeed;
    std::atomic<uint32_t> pattern{0};
    // Reads go to the file side from a probe or an open until close or
    // feedReset, and to the fed side otherwise. A probe that refuses a path
    // thus leaves reads answering 0 (no file is open) rather than waiting for
    // bytes that no host is going to feed. A path that cannot seek is read
    // from the fed side, which the descriptor feed fills.
    std::atomic<bool> readingFile{false};
    std::mutex openLock;  // opens and closes
    int32_t lastHandle = 0;
};

}  // namespace lombrix
