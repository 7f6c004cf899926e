// SPDX-License-Identifier: MIT
#include "boundary/library_entry.h"

#include "boundary/library_state.h"
#include "platform/os_services.h"
#include "playback/feeder.h"

namespace velophon {

using namespace platform;

namespace {

constexpr size_t feederStackBytes = 10240;

void attachProcess()
{
    BoundaryState& b = state.boundary;
    if (b.attachCount++ != 0) return;
    b.feederQuit.store(false);
    b.fillEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    b.feederHandle = CreateThread(nullptr, feederStackBytes, feederLoop, nullptr, CREATE_SUSPENDED, nullptr);
    if (b.feederHandle) {
        SetThreadPriority(b.feederHandle, THREAD_PRIORITY_HIGHEST);
        ResumeThread(b.feederHandle);
    }
}

void detachProcess()
{
    BoundaryState& b = state.boundary;
    if (b.attachCount == 0 || --b.attachCount != 0) return;
    // The thread must not outlive the library's code: ask it to end, wake it
    // and wait for it before the handles go.
    if (b.feederHandle) {
        b.feederQuit.store(true);
        if (b.fillEvent) SetEvent(b.fillEvent);
        WaitForSingleObject(b.feederHandle, INFINITE);
        CloseHandle(b.feederHandle);
        b.feederHandle = nullptr;
    }
    if (b.fillEvent) {
        CloseHandle(b.fillEvent);
        b.fillEvent = nullptr;
    }
}

}  // namespace

int32_t libraryEntry(int32_t reason)
{
    if (reason == processAttach) attachProcess();
    if (reason == processDetach) detachProcess();
    return 1;
}

}  // namespace velophon
