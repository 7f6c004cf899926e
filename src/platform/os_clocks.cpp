// SPDX-License-Identifier: MIT
// Sleeps and the millisecond clocks. In the static archive the tests link
// (VELOPHON_TEST_HOOKS) the clocks can be put ahead by an offset, to bring
// them near their wrap.
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/os_services.h"
#ifdef VELOPHON_TEST_HOOKS
#include "platform/test_hooks.h"
#endif

namespace velophon::platform {

namespace {

#ifdef VELOPHON_TEST_HOOKS
std::atomic<DWORD> tickOffset{0};

DWORD clockOffset()
{
    return tickOffset.load(std::memory_order_relaxed);
}
#else
constexpr DWORD clockOffset()
{
    return 0;
}
#endif

}  // namespace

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
    return static_cast<DWORD>(ms) + clockOffset();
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

#ifdef VELOPHON_TEST_HOOKS
void setClockOffset(DWORD offsetMs)
{
    tickOffset.store(offsetMs, std::memory_order_relaxed);
}
#endif

}  // namespace velophon::platform
