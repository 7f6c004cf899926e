// SPDX-License-Identifier: MIT
#include "system/fill_worker.h"

namespace lombrix {

bool FillWorker::schedule(LombrixFillCallback callback, void* header)
{
    if (!callback) return false;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (quit || count == capacity) return false;
        for (size_t i = 0; i < count; ++i) {
            if (queue[(head + i) % capacity].header == header) return false;
        }
        // The queue is a ring: with head at 62 and count 3 the new request goes to slot 65 % 64 =
        // 1.
        queue[(head + count) % capacity] = {callback, header};
        ++count;
        // Started under the lock, so run() begins its work only after schedule lets go. Once
        // stop() has set quit, this line is not reached.
        if (!thread.joinable()) thread = std::thread([this] { run(); });
    }
    changed.notify_all();
    return true;
}

void FillWorker::run()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        changed.wait(guard, [this] { return quit || count > 0; });
        if (quit) break;
        const Request request = queue[head];
        head = (head + 1) % capacity;
        --count;
        // Set under the same lock as the count, so waitIdle cannot take the moment between them
        // for idle.
        running = true;
        guard.unlock();
        // The header is no longer waiting: the callback may schedule it again.
        request.callback(request.header);
        guard.lock();
        running = false;
        changed.notify_all();
    }
}

void FillWorker::stop()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        quit = true;
        count = 0;
    }
    changed.notify_all();
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();  // stopped from a fill callback: the loop ends when it returns
    } else {
        thread.join();
    }
}

// Also returns once stop() is called, even while a callback is still running. Called from inside a
// callback it would wait for that same callback to end.
void FillWorker::waitIdle()
{
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return quit || (count == 0 && !running); });
}

}  // namespace lombrix
