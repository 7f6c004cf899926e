// SPDX-License-Identifier: MIT
// Threads over pthreads: created suspended or running, resumed, given a
// priority; a thread's record is shared by its handle and the thread itself.
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>

#include "platform/os_handles.h"

namespace velophon::platform {

namespace {

void* threadMain(void* argument)
{
    auto* self = static_cast<ThreadObject*>(argument);
    {
        std::unique_lock lock(self->mutex);
        self->tid = static_cast<pid_t>(syscall(SYS_gettid));
        self->tidKnown = true;
        self->changed.notify_all();
        self->changed.wait(lock, [self] { return self->suspendCount == 0; });
    }
    self->start(self->parameter);
    {
        std::lock_guard lock(self->mutex);
        self->finished = true;
        self->changed.notify_all();
    }
    release(self);
    return nullptr;
}

// Windows reserves a thread stack of the image's default size (1 MiB) and
// commits only the size asked for; the stack may grow into the reservation.
// Linux stacks do not grow, so the reservation is the floor here.
constexpr size_t defaultStackReserve = 1024 * 1024;

}  // namespace

HANDLE CreateThread(void*, size_t stackSize, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD creationFlags, DWORD* threadId)
{
    if (start == nullptr) return nullptr;
    auto* thread = new (std::nothrow) ThreadObject;
    if (thread == nullptr) return nullptr;
    thread->start = start;
    thread->parameter = parameter;
    thread->suspendCount = (creationFlags & CREATE_SUSPENDED) ? 1 : 0;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    size_t size = std::max({stackSize, static_cast<size_t>(PTHREAD_STACK_MIN), defaultStackReserve});
    pthread_attr_setstacksize(&attributes, size);
    int failed = pthread_create(&thread->thread, &attributes, threadMain, thread);
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        delete thread;
        return nullptr;
    }
    std::unique_lock lock(thread->mutex);
    thread->changed.wait(lock, [thread] { return thread->tidKnown; });
    if (threadId != nullptr) *threadId = static_cast<DWORD>(thread->tid);
    return thread;
}

DWORD ResumeThread(HANDLE handle)
{
    if (handle == nullptr || asObject(handle)->kind != ObjectKind::thread) return 0xFFFFFFFFu;
    auto* thread = static_cast<ThreadObject*>(handle);
    std::lock_guard lock(thread->mutex);
    DWORD previous = thread->suspendCount;
    if (thread->suspendCount > 0 && --thread->suspendCount == 0) thread->changed.notify_all();
    return previous;
}

namespace {

// Lowers the thread's nice value as far as RLIMIT_NICE allows.
void raiseNice(pid_t tid)
{
    errno = 0;
    int current = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (current == -1 && errno != 0) return;
    for (int nice = -20; nice < current; ++nice)
        if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0) return;
}

void setNice(pid_t tid, int nice)
{
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

}  // namespace

BOOL SetThreadPriority(HANDLE handle, int priority)
{
    if (handle == nullptr || asObject(handle)->kind != ObjectKind::thread) return FALSE;
    auto* thread = static_cast<ThreadObject*>(handle);
    std::unique_lock lock(thread->mutex);
    if (thread->finished) return TRUE;
    pid_t tid = thread->tid;
    pthread_t native = thread->thread;
    // The thread cannot leave threadMain while we hold its mutex, so its
    // pthread_t and tid stay valid for the calls below.
    if (priority >= THREAD_PRIORITY_HIGHEST) {
        // Real-time round robin when the process may have it, else the
        // lowest nice value it may set; when both are refused the thread
        // keeps what it has.
        sched_param parameters{};
        parameters.sched_priority = sched_get_priority_max(SCHED_RR);
        rlimit limit{};
        if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && geteuid() != 0)
            parameters.sched_priority =
                std::min(parameters.sched_priority, static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 99)));
        if (parameters.sched_priority <= 0 || pthread_setschedparam(native, SCHED_RR, &parameters) != 0)
            raiseNice(tid);
    } else {
        sched_param parameters{};
        pthread_setschedparam(native, SCHED_OTHER, &parameters);
        setNice(tid, std::clamp(-priority * 5, -20, 19));
    }
    return TRUE;
}

}  // namespace velophon::platform
