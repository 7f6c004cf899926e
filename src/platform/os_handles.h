// SPDX-License-Identifier: MIT
// The records behind event and thread handles: a handle is a pointer to one
// of them, told apart by its kind. Shared by the files of the events, the
// threads and the calls that take either (wait, close).
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/os_services.h"

namespace velophon::platform {

enum class ObjectKind : uint32_t { event = 0x45564e54u, thread = 0x54485244u };

struct HandleObject {
    explicit HandleObject(ObjectKind k) : kind(k) {}
    ObjectKind kind;
};

struct EventObject : HandleObject {
    EventObject(bool manual, bool initial)
        : HandleObject(ObjectKind::event), manualReset(manual), signalled(initial)
    {
    }
    std::mutex mutex;
    std::condition_variable changed;
    const bool manualReset;
    bool signalled;
};

// Shared by the handle and the running thread: whichever lets go last frees it.
struct ThreadObject : HandleObject {
    ThreadObject() : HandleObject(ObjectKind::thread) {}
    std::mutex mutex;
    std::condition_variable changed;
    LPTHREAD_START_ROUTINE start = nullptr;
    void* parameter = nullptr;
    pthread_t thread{};
    pid_t tid = 0;
    bool tidKnown = false;
    DWORD suspendCount = 0;
    bool finished = false;
    bool joined = false;
    bool detached = false;
    std::atomic<int> references{2};
};

// Lets go of one of the two references; the last one frees the record.
inline void release(ThreadObject* thread)
{
    if (thread->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete thread;
}

inline HandleObject* asObject(HANDLE handle)
{
    return static_cast<HandleObject*>(handle);
}

// Waits on a condition with a millisecond time-out (INFINITE: none).
template <typename Predicate>
inline bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD milliseconds,
                    Predicate ready)
{
    if (milliseconds == INFINITE) {
        cv.wait(lock, ready);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
}

}  // namespace velophon::platform
