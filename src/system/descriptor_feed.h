// SPDX-License-Identifier: MIT
// A path that cannot seek (a FIFO, a character device, a socket) opened by
// path: a thread of its own reads the descriptor once, as the bytes come, and
// feeds them to the fed stream, which skips the tags and finds the frames as
// it does for a host's feed. It stays a little ahead of the reads rather
// than holding the whole stream.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

namespace lombrix {

class FedStream;

class DescriptorFeed {
public:
    // Fed bytes not yet read at which the reading thread waits.
    static constexpr size_t queuedLimit = 1024 * 1024;

    ~DescriptorFeed() { stop(); }
    // When path names something that cannot seek, opens it without waiting
    // for a writer, resets target and starts feeding it; false otherwise
    // (a regular file, a directory, a path that cannot be opened).
    bool start(const char* path, FedStream& target);
    // Ends the thread and the feed it fed; nothing when none runs.
    void stop();
    bool active() const { return thread.joinable(); }
    const std::string& path() const { return openedPath; }

private:
    void run();

    FedStream* stream = nullptr;
    std::thread thread;
    std::string openedPath;
    int descriptor = -1;
    int wake = -1;  // an event that ends the wait for bytes
    std::atomic<bool> stopping{false};
};

}  // namespace lombrix
