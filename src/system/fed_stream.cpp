#include "system/fed_stream.h"

#include <algorithm>
#include <cstring>

namespace lombrix {

bool FedStream::feed(const void* data, size_t bytes)
{
    if (bytes == 0) return true;
    if (!data) return false;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (ended) return false;
        if (count + bytes > ring.size()) {
            // Grow, unwrapping the queued bytes to the start of the new store.
            std::vector<unsigned char> larger(std::max(ring.size() * 2, count + bytes));
            for (size_t i = 0; i < count; ++i) larger[i] = ring[(head + i) % ring.size()];
            ring.swap(larger);
            head = 0;
        }
        const auto* in = static_cast<const unsigned char*>(data);
        size_t tail = (head + count) % ring.size();
        const size_t first = std::min(bytes, ring.size() - tail);
        std::memcpy(ring.data() + tail, in, first);
        std::memcpy(ring.data(), in + first, bytes - first);
        count += bytes;
    }
    arrived.notify_all();
    return true;
}

void FedStream::end()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        ended = true;
    }
    arrived.notify_all();
}

void FedStream::reset()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        head = 0;
        count = 0;
        taken = 0;
        ended = false;
    }
    arrived.notify_all();
}

size_t FedStream::read(void* buffer, size_t bytes)
{
    if (bytes == 0) return 0;
    std::unique_lock<std::mutex> guard(lock);
    // Whole chunks until the feed ends: the decoder takes a short read as the
    // last chunk of the stream, so a partial one mid-stream would cut a frame.
    arrived.wait(guard, [this, bytes] { return count >= bytes || ended; });
    const size_t n = std::min(bytes, count);
    if (n == 0) return 0;  // ended and drained
    auto* out = static_cast<unsigned char*>(buffer);
    const size_t first = std::min(n, ring.size() - head);
    std::memcpy(out, ring.data() + head, first);
    std::memcpy(out + first, ring.data(), n - first);
    head = (head + n) % ring.size();
    count -= n;
    taken += n;
    return n;
}

size_t FedStream::queued() const
{
    std::lock_guard<std::mutex> guard(lock);
    return count;
}

uint64_t FedStream::bytesRead() const
{
    std::lock_guard<std::mutex> guard(lock);
    return taken;
}

}  // namespace lombrix
