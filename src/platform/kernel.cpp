// SPDX-License-Identifier: MIT
// Kernel services over POSIX: events, threads, clocks, movable memory, file
// writes. Handles are pointers to the small records below.
#include "platform/kernel.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

#include "platform/test_hooks.h"

namespace velophon::platform {

namespace {

enum class ObjectKind : uint32_t { event = 0x45564e54u, thread = 0x54485244u };

struct KernelObject {
    explicit KernelObject(ObjectKind k) : kind(k) {}
    ObjectKind kind;
};

struct Event : KernelObject {
    Event(bool manual, bool initial)
        : KernelObject(ObjectKind::event), manualReset(manual), signalled(initial)
    {
    }
    std::mutex mutex;
    std::condition_variable changed;
    const bool manualReset;
    bool signalled;
};

// Shared by the handle and the running thread: whichever lets go last frees it.
struct Thread : KernelObject {
    Thread() : KernelObject(ObjectKind::thread) {}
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

void release(Thread* thread)
{
    if (thread->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete thread;
}

void* threadMain(void* argument)
{
    auto* self = static_cast<Thread*>(argument);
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

// Waits on a condition with a millisecond time-out (INFINITE: none).
template <typename Predicate>
bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD milliseconds,
             Predicate ready)
{
    if (milliseconds == INFINITE) {
        cv.wait(lock, ready);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
}

KernelObject* asObject(HANDLE handle)
{
    return static_cast<KernelObject*>(handle);
}

// Windows reserves a thread stack of the image's default size (1 MiB) and
// commits only the size asked for; the stack may grow into the reservation.
// Linux stacks do not grow, so the reservation is the floor here.
constexpr size_t defaultStackReserve = 1024 * 1024;

std::atomic<DWORD> tickOffset{0};

}  // namespace

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, const char*)
{
    return new (std::nothrow) Event(manualReset != FALSE, initialState != FALSE);
}

BOOL SetEvent(HANDLE handle)
{
    if (handle == nullptr || asObject(handle)->kind != ObjectKind::event) return FALSE;
    auto* event = static_cast<Event*>(handle);
    // Notified under the lock: a released waiter may close the event as
    // soon as it runs, and must not find this call still inside it.
    std::lock_guard lock(event->mutex);
    event->signalled = true;
    if (event->manualReset)
        event->changed.notify_all();
    else
        event->changed.notify_one();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle)
{
    if (handle == nullptr || asObject(handle)->kind != ObjectKind::event) return FALSE;
    auto* event = static_cast<Event*>(handle);
    std::lock_guard lock(event->mutex);
    event->signalled = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    if (handle == nullptr) return WAIT_FAILED;
    if (asObject(handle)->kind == ObjectKind::event) {
        auto* event = static_cast<Event*>(handle);
        std::unique_lock lock(event->mutex);
        if (!waitFor(event->changed, lock, milliseconds, [event] { return event->signalled; }))
            return WAIT_TIMEOUT;
        if (!event->manualReset) event->signalled = false;
        return WAIT_OBJECT_0;
    }
    if (asObject(handle)->kind == ObjectKind::thread) {
        auto* thread = static_cast<Thread*>(handle);
        std::unique_lock lock(thread->mutex);
        if (!waitFor(thread->changed, lock, milliseconds, [thread] { return thread->finished; }))
            return WAIT_TIMEOUT;
        // The routine has returned; joining frees the thread's resources and
        // takes only as long as the thread needs to leave threadMain.
        if (!thread->joined && !thread->detached) {
            thread->joined = true;
            lock.unlock();
            pthread_join(thread->thread, nullptr);
        }
        return WAIT_OBJECT_0;
    }
    return WAIT_FAILED;
}

HANDLE CreateThread(void*, size_t stackSize, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD creationFlags, DWORD* threadId)
{
    if (start == nullptr) return nullptr;
    auto* thread = new (std::nothrow) Thread;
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
    auto* thread = static_cast<Thread*>(handle);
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
    auto* thread = static_cast<Thread*>(handle);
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

BOOL CloseHandle(HANDLE handle)
{
    if (handle == nullptr) return FALSE;
    if (asObject(handle)->kind == ObjectKind::event) {
        delete static_cast<Event*>(handle);
        return TRUE;
    }
    if (asObject(handle)->kind == ObjectKind::thread) {
        auto* thread = static_cast<Thread*>(handle);
        {
            std::lock_guard lock(thread->mutex);
            if (!thread->joined) {
                thread->detached = true;
                pthread_detach(thread->thread);
            }
            // A thread closed while suspended would never run: Windows keeps
            // it suspended for ever; here it stays parked in threadMain.
        }
        release(thread);
        return TRUE;
    }
    return FALSE;
}

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec remaining{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

namespace {

DWORD monotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms) + tickOffset.load(std::memory_order_relaxed);
}

}  // namespace

DWORD GetTickCount()
{
    return monotonicMilliseconds();
}
DWORD timeGetTime()
{
    return monotonicMilliseconds();
}

void setClockOffset(DWORD offsetMs)
{
    tickOffset.store(offsetMs, std::memory_order_relaxed);
}

// Movable memory: the handle is a record in front of the block.
namespace {

constexpr uint32_t globalMagic = 0x474c424bu;

struct alignas(16) GlobalBlock {
    uint32_t magic;
    uint32_t lockCount;
    size_t bytes;
};

std::atomic<long> allocationsBeforeFailure{-1};  // -1: never fail
std::atomic<size_t> liveBlocks{0};

GlobalBlock* asBlock(HGLOBAL memory)
{
    auto* block = static_cast<GlobalBlock*>(memory);
    return (block != nullptr && block->magic == globalMagic) ? block : nullptr;
}

bool allocationAllowed()
{
    long left = allocationsBeforeFailure.load();
    while (left >= 0) {
        if (left == 0) return false;
        if (allocationsBeforeFailure.compare_exchange_weak(left, left - 1)) return true;
    }
    return true;
}

}  // namespace

void failGlobalAllocAfter(unsigned successes)
{
    allocationsBeforeFailure.store(static_cast<long>(successes));
}
void clearGlobalAllocFailure()
{
    allocationsBeforeFailure.store(-1);
}
size_t liveGlobalAllocations()
{
    return liveBlocks.load();
}

HGLOBAL GlobalAlloc(UINT flags, size_t bytes)
{
    if (!allocationAllowed() || bytes > SIZE_MAX - sizeof(GlobalBlock)) return nullptr;
    void* raw = (flags & GMEM_ZEROINIT) ? std::calloc(1, sizeof(GlobalBlock) + bytes)
                                        : std::malloc(sizeof(GlobalBlock) + bytes);
    if (raw == nullptr) return nullptr;
    auto* block = new (raw) GlobalBlock{globalMagic, 0, bytes};
    liveBlocks.fetch_add(1);
    return block;
}

void* GlobalLock(HGLOBAL memory)
{
    GlobalBlock* block = asBlock(memory);
    if (block == nullptr) return nullptr;
    ++block->lockCount;
    return block + 1;
}

// TRUE while the block stays locked, FALSE once the count reaches zero.
BOOL GlobalUnlock(HGLOBAL memory)
{
    GlobalBlock* block = asBlock(memory);
    if (block == nullptr || block->lockCount == 0) return FALSE;
    return --block->lockCount > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL memory)
{
    if (memory == nullptr) return nullptr;
    GlobalBlock* block = asBlock(memory);
    if (block == nullptr) return memory;
    block->magic = 0;
    std::free(block);
    liveBlocks.fetch_sub(1);
    return nullptr;
}

char* lstrcpyA(char* destination, const char* source)
{
    if (destination == nullptr || source == nullptr) return nullptr;
    return std::strcpy(destination, source);
}

UINT _lwrite(HFILE file, const void* buffer, UINT bytes)
{
    const auto* data = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < bytes) {
        ssize_t written = ::write(file, data + done, bytes - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            return static_cast<UINT>(HFILE_ERROR);
        }
        if (written == 0) return static_cast<UINT>(HFILE_ERROR);
        done += static_cast<size_t>(written);
    }
    return bytes;
}

LONG _llseek(HFILE file, LONG offset, int origin)
{
    int whence = origin == FILE_BEGIN     ? SEEK_SET
                 : origin == FILE_CURRENT ? SEEK_CUR
                 : origin == FILE_END     ? SEEK_END
                                          : -1;
    if (whence < 0) return HFILE_ERROR;
    off_t position = ::lseek(file, static_cast<off_t>(offset), whence);
    if (position < 0 || position > INT32_MAX) return HFILE_ERROR;
    return static_cast<LONG>(position);
}

}  // namespace velophon::platform
