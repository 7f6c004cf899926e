// SPDX-License-Identifier: MIT
// The system layer's own thread for scheduled buffer fills: requests run in
// the order they were queued, one at a time. A header already waiting is not
// queued again, so a slot is never filled twice for one request.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "lombrix.h"

namespace lombrix {

class FillWorker {
public:
    // Requests waiting at most; the library hands over ten slots.
    static constexpr size_t capacity = 64;

    ~FillWorker() { stop(); }
    // Queues (callback, header); false when the header is already waiting,
    // the callback is null or the queue is full. Starts the thread on first use.
    bool schedule(LombrixFillCallback callback, void* header);
    // Ends the thread after the fill that is running; requests still waiting are dropped.
    void stop();
    // Waits until no request is waiting or running.
    void waitIdle();

private:
    struct Request {
        LombrixFillCallback callback;
        void* header;
    };
    void run();

    std::mutex lock;
    std::condition_variable changed;
    std::thread thread;
    Request queue[capacity] = {};
    size_t head = 0;
    size_t count = 0;
    bool running = false;  // a callback is being called
    bool quit = false;
};

}  // namespace lombrix
