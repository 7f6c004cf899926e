// The stream a host feeds itself: bytes queued by lombrixFeed on any thread
// and taken by sysReadStream, which waits while the queue is empty and the
// feed has not ended.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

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
    size_t queued() const;
    uint64_t bytesRead() const;

private:
    mutable std::mutex lock;
    std::condition_variable arrived;
    std::vector<unsigned char> ring;  // grows on feed only; reads copy out
    size_t head = 0;                  // index of the oldest queued byte
    size_t count = 0;
    uint64_t taken = 0;
    bool ended = false;
};

}  // namespace lombrix
