// SPDX-License-Identifier: MIT
// The operating-system services: events, threads, clocks, movable memory,
// strings, file writes.
#include "platform/os_services.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/test_hooks.h"

namespace velophon::platform {
namespace {

// Checks the Windows-style event, thread, clock, memory, string and file calls against real
// threads and a real temporary file. In the tests built on `Waiter`, the test sets `event`, the
// thread in `waitAndReport` counts itself through and then sets `woke`, so progress is waited for
// instead of guessed by sleeping. The `Waiter` and its counter live on the test's stack, so the
// thread has to be past its last use of them before the test returns. The clock offset and the
// allocation failure hook are process-wide and are put back inside the test that changes them.
struct Waiter {
    HANDLE event;
    HANDLE woke;  // auto-reset: set once per waiter that got through
    std::atomic<int>* count;
};

DWORD waitAndReport(void* parameter)
{
    auto* waiter = static_cast<Waiter*>(parameter);
    // A failed wait leaves before the count and `woke` are touched, so it cannot pass for a
    // release.
    if (WaitForSingleObject(waiter->event, INFINITE) != WAIT_OBJECT_0) return 1;
    // Counted before `woke` is set: a test reads the count as soon as `woke` lets it through and
    // would otherwise see the old value.
    waiter->count->fetch_add(1);
    SetEvent(waiter->woke);
    return 0;
}

TEST(Events, AutoResetReleasesOneWaiterPerSet)
{
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE woke = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> count{0};
    Waiter waiter{event, woke, &count};
    HANDLE first = CreateThread(nullptr, 0, waitAndReport, &waiter, 0, nullptr);
    HANDLE second = CreateThread(nullptr, 0, waitAndReport, &waiter, 0, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // Neither thread need be waiting yet: the event keeps the set until one wait takes it.
    ASSERT_EQ(SetEvent(event), TRUE);
    ASSERT_EQ(WaitForSingleObject(woke, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(count.load(), 1);
    // The set was used up by the one waiter it released.
    EXPECT_EQ(WaitForSingleObject(woke, 50), WAIT_TIMEOUT);
    EXPECT_EQ(count.load(), 1);

    SetEvent(event);
    EXPECT_EQ(WaitForSingleObject(first, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(count.load(), 2);
    // Two sets met two waiters, so nothing may be left over; a timeout of 0 just polls.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    for (HANDLE handle : {first, second, event, woke}) EXPECT_EQ(CloseHandle(handle), TRUE);
}

TEST(Events, InitialStateAndResetModes)
{
    // The second argument chooses manual reset, the third the initial state: this event is
    // auto-reset and starts set, so the first poll uses up the set and the second times out.
    HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);

    HANDLE manual = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, INFINITE), WAIT_OBJECT_0);  // stays set
    EXPECT_EQ(ResetEvent(manual), TRUE);
    EXPECT_EQ(WaitForSingleObject(manual, 20), WAIT_TIMEOUT);

    // A set before anyone waits is kept for the next wait.
    SetEvent(automatic);
    EXPECT_EQ(WaitForSingleObject(automatic, INFINITE), WAIT_OBJECT_0);
    // A reset of an event that is already clear does no harm; the one after the next set has to
    // discard that set.
    ResetEvent(automatic);
    SetEvent(automatic);
    ResetEvent(automatic);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    CloseHandle(automatic);
    CloseHandle(manual);
}

TEST(Events, ManualResetReleasesEveryWaiter)
{
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE woke = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> count{0};
    Waiter waiter{event, woke, &count};
    std::vector<HANDLE> threads;
    for (int i = 0; i < 4; ++i)
        threads.push_back(CreateThread(nullptr, 0, waitAndReport, &waiter, 0, nullptr));
    // Threads that start late still get through because the event stays set. `woke` is set up to
    // four times with nobody waiting, and those sets merge into one, so the count is what gets
    // checked.
    SetEvent(event);
    for (HANDLE thread : threads) {
        EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        CloseHandle(thread);
    }
    EXPECT_EQ(count.load(), 4);
    CloseHandle(event);
    CloseHandle(woke);
}

TEST(Events, BadHandlesFail)
{
    EXPECT_EQ(SetEvent(nullptr), FALSE);
    EXPECT_EQ(ResetEvent(nullptr), FALSE);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(CloseHandle(nullptr), FALSE);
}

std::atomic<int> routineRuns{0};

DWORD countRun(void*)
{
    routineRuns.fetch_add(1);
    return 0;
}

TEST(Threads, SuspendedThreadRunsOnlyAfterResume)
{
    // Zeroed here because the counter outlives the test, and a repeated run must start from 0.
    routineRuns = 0;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 10240, countRun, nullptr, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST), TRUE);
    // The handle of a suspended thread stays unsignalled, and the counter shows that the routine
    // has not started.
    EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
    EXPECT_EQ(routineRuns.load(), 0);

    // The answer is the suspend count before the call: 1 for a thread created suspended, 0 once it
    // has been resumed.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(routineRuns.load(), 1);
    EXPECT_EQ(ResumeThread(thread), 0u);
    // Waiting again on an ended thread answers at once.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    EXPECT_EQ(CloseHandle(thread), TRUE);
}

struct StackProbe {
    size_t stackSize = 0;
};

// Asks the running thread for its actual stack, not for what was requested. If the query fails,
// `stackSize` stays 0 and the test's comparisons fail.
DWORD measureStack(void* parameter)
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 1;
    pthread_attr_getstacksize(&attributes, &static_cast<StackProbe*>(parameter)->stackSize);
    pthread_attr_destroy(&attributes);
    return 0;
}

TEST(Threads, StackIsAtLeastTheSizeAskedAndTheSystemMinimum)
{
    // 10240 is below the usual Linux minimum of 16384, so it has to be raised; 4 << 20 is 4194304
    // bytes and has to be honoured as asked.
    for (size_t asked : {size_t{10240}, size_t{4} << 20}) {
        StackProbe probe;
        HANDLE thread = CreateThread(nullptr, asked, measureStack, &probe, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        // The probe may be read only after the thread has ended, since the thread writes to this
        // stack variable.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        EXPECT_GE(probe.stackSize, asked);
        EXPECT_GE(probe.stackSize, static_cast<size_t>(PTHREAD_STACK_MIN));
    }
}

TEST(Threads, PriorityRequestsNeverFail)
{
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE woke = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> count{0};
    Waiter waiter{event, woke, &count};
    HANDLE thread = CreateThread(nullptr, 0, waitAndReport, &waiter, 0, nullptr);
    // The thread is held by the unset event, so these requests reach one that has not ended. TRUE
    // means the request was accepted, not that scheduling changed.
    for (int priority : {THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_NORMAL, -2, 1, THREAD_PRIORITY_HIGHEST})
        EXPECT_EQ(SetThreadPriority(thread, priority), TRUE) << priority;
    SetEvent(event);
    WaitForSingleObject(thread, INFINITE);
    // An ended thread whose handle is still open is accepted; a null handle and an event handle
    // are not.
    EXPECT_EQ(SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST), TRUE);  // ended
    EXPECT_EQ(SetThreadPriority(nullptr, THREAD_PRIORITY_HIGHEST), FALSE);
    EXPECT_EQ(SetThreadPriority(event, THREAD_PRIORITY_HIGHEST), FALSE);
    CloseHandle(thread);
    CloseHandle(event);
    CloseHandle(woke);
}

TEST(Threads, ClosedRunningThreadKeepsRunningDetached)
{
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE woke = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> count{0};
    Waiter waiter{event, woke, &count};
    HANDLE thread = CreateThread(nullptr, 0, waitAndReport, &waiter, 0, nullptr);
    // Closed before the event is set, so the thread cannot have finished yet. From here on `woke`
    // is the test's way to follow it.
    EXPECT_EQ(CloseHandle(thread), TRUE);
    SetEvent(event);
    EXPECT_EQ(WaitForSingleObject(woke, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(count.load(), 1);
    CloseHandle(event);
    CloseHandle(woke);
}

TEST(Threads, WaitTimesOutWhileTheThreadRuns)
{
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE woke = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> count{0};
    Waiter waiter{event, woke, &count};
    HANDLE thread = CreateThread(nullptr, 0, waitAndReport, &waiter, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
    SetEvent(event);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(count.load(), 1);
    CloseHandle(thread);
    CloseHandle(event);
    CloseHandle(woke);
}

TEST(Clocks, AdvanceMonotonicallyAndWrapAt32Bits)
{
    DWORD tick = GetTickCount();
    DWORD time = timeGetTime();
    Sleep(15);
    DWORD laterTick = GetTickCount();
    DWORD laterTime = timeGetTime();
    EXPECT_GE(laterTick - tick, 15u);
    EXPECT_GE(laterTime - time, 15u);
    // The upper bound catches a clock that counts in a finer unit than milliseconds.
    EXPECT_LT(laterTick - tick, 60000u);

    // Put the clock 5 ms before the wrap: after 20 ms it reads a small value
    // and the unsigned difference still gives the elapsed time.
    setClockOffset(0);
    // The offset was cleared first so that this reads the unshifted clock. With a tick of 1000 the
    // offset is 4294966290 and the clock reads 4294967290; 20 ms later it reads 14, and 14 -
    // 4294967290 wraps to 20.
    setClockOffset(0xFFFFFFFFu - 5 - GetTickCount());
    DWORD before = GetTickCount();
    Sleep(20);
    // Read from the other clock on purpose: the difference comes out right only if both share the
    // offset.
    DWORD after = timeGetTime();
    setClockOffset(0);
    EXPECT_GE(before, 0xFFFFFFF0u);
    EXPECT_LT(after, 0x10000u);
    EXPECT_GE(after - before, 20u);
}

TEST(GlobalMemory, MoveableBlockLocksToTheSameZeroedMemory)
{
    // Counted relative to the start, because other blocks may be alive in the process.
    size_t live = liveGlobalAllocations();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, 4096);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(liveGlobalAllocations(), live + 1);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % alignof(std::max_align_t), 0u);
    for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(bytes[i], 0) << i;
    std::memset(bytes, 0xA5, 4096);
    // A second lock returns the same address and raises the lock count to 2, so it takes two
    // unlocks to get back to unlocked.
    EXPECT_EQ(GlobalLock(block), bytes);
    EXPECT_EQ(GlobalUnlock(block), TRUE);   // still locked once
    EXPECT_EQ(GlobalUnlock(block), FALSE);  // now unlocked
    EXPECT_EQ(GlobalUnlock(block), FALSE);
    EXPECT_EQ(static_cast<unsigned char*>(GlobalLock(block))[4095], 0xA5);
    GlobalUnlock(block);
    // Null is the success answer of `GlobalFree`.
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(liveGlobalAllocations(), live);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
}

TEST(GlobalMemory, FailureHookFailsAfterTheGivenSuccesses)
{
    failGlobalAllocAfter(2);
    HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, 32);
    HGLOBAL second = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, 32);
    HGLOBAL third = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, 32);
    HGLOBAL fourth = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, 32);
    // Cleared before the checks, so that the fifth allocation shows the recovery and a failed
    // check leaves no hook behind for later tests.
    clearGlobalAllocFailure();
    HGLOBAL fifth = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, 32);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_EQ(fourth, nullptr);
    EXPECT_NE(fifth, nullptr);
    for (HGLOBAL block : {first, second, fifth}) EXPECT_EQ(GlobalFree(block), nullptr);

    // With 0 successes granted, the very next allocation fails.
    failGlobalAllocAfter(0);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 1), nullptr);
    clearGlobalAllocFailure();
}

TEST(Strings, LstrcpyCopiesWithTerminator)
{
    char destination[8];
    std::memset(destination, 'x', sizeof destination);
    EXPECT_EQ(lstrcpyA(destination, "abc"), destination);
    EXPECT_STREQ(destination, "abc");
    // "abc" and its terminator fill bytes 0 to 3, so an untouched byte 4 shows that nothing was
    // written past them.
    EXPECT_EQ(destination[4], 'x');
    EXPECT_EQ(lstrcpyA(destination, ""), destination);
    EXPECT_EQ(destination[0], '\0');
    EXPECT_EQ(lstrcpyA(nullptr, "abc"), nullptr);
    EXPECT_EQ(lstrcpyA(destination, nullptr), nullptr);
}

class OldFileCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velophon-lwrite-XXXXXX";
        // `mkstemp` replaces the X's in place, so the pattern must be a writable array and the
        // path is copied after the call.
        fd_ = mkstemp(pattern);
        ASSERT_GE(fd_, 0);
        path_ = pattern;
    }
    void TearDown() override
    {
        // gtest runs `TearDown` even after a failed `SetUp`, when there is no descriptor to close.
        if (fd_ >= 0) close(fd_);
        unlink(path_.c_str());
    }
    std::string contents() const
    {
        std::string text(256, '\0');
        // `pread` leaves the file position alone, so checking the contents does not disturb later
        // writes or seeks. At most 256 bytes are returned, and a failed read gives an empty
        // string.
        ssize_t got = pread(fd_, text.data(), text.size(), 0);
        text.resize(got < 0 ? 0 : static_cast<size_t>(got));
        return text;
    }
    int fd_ = -1;
    std::string path_;
};

TEST_F(OldFileCalls, WriteAndSeekFromEachOrigin)
{
    EXPECT_EQ(_lwrite(fd_, "hello world", 11), 11u);
    EXPECT_EQ(_llseek(fd_, 0, FILE_CURRENT), 11);
    EXPECT_EQ(_llseek(fd_, 6, FILE_BEGIN), 6);
    EXPECT_EQ(_lwrite(fd_, "WORLD", 5), 5u);
    // The file is 11 bytes long, so -11 from the end is its start.
    EXPECT_EQ(_llseek(fd_, -11, FILE_END), 0);
    EXPECT_EQ(_lwrite(fd_, "J", 1), 1u);
    EXPECT_EQ(_llseek(fd_, 2, FILE_CURRENT), 3);
    EXPECT_EQ(_llseek(fd_, 4, FILE_END), 15);  // beyond the end: a hole up to the next write
    EXPECT_EQ(_lwrite(fd_, "!", 1), 1u);
    // The length is given because the text holds zero bytes: 11 characters, a hole at 11 to 14,
    // and the "!" at 15.
    EXPECT_EQ(contents(), std::string("Jello WORLD\0\0\0\0!", 16));
    EXPECT_EQ(_lwrite(fd_, "", 0), 0u);
}

TEST_F(OldFileCalls, FailuresAnswerHfileError)
{
    EXPECT_EQ(_lwrite(-1, "x", 1), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(_llseek(-1, 0, FILE_BEGIN), HFILE_ERROR);
    EXPECT_EQ(_llseek(fd_, -1, FILE_BEGIN), HFILE_ERROR);
    EXPECT_EQ(_llseek(fd_, 0, 7), HFILE_ERROR);
    // A valid descriptor without write access, so the failure comes from the write itself and not
    // from a bad number.
    int readOnly = open(path_.c_str(), O_RDONLY);
    EXPECT_EQ(_lwrite(readOnly, "x", 1), static_cast<UINT>(HFILE_ERROR));
    close(readOnly);
}

}  // namespace
}  // namespace velophon::platform
