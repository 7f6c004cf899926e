// SPDX-License-Identifier: MIT
// The operating-system services the library is written against, under the
// names its callers use: events, threads, sleeps and millisecond clocks,
// movable memory, strings and old-style file writes, implemented over POSIX
// (one concern per os_*.cpp file).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os_types.h"

namespace velophon::platform {

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_HIGHEST = 2;

constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_SHARE = 0x2000;

constexpr HFILE HFILE_ERROR = -1;
constexpr int FILE_BEGIN = 0;
constexpr int FILE_CURRENT = 1;
constexpr int FILE_END = 2;

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

// Events: an auto-reset event releases one waiter per SetEvent.
HANDLE CreateEventA(void* securityAttributes, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Waits on an event or, for a thread handle, for the thread to end.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Threads: stackSize is honoured (raised to the system minimum when smaller).
HANDLE CreateThread(void* securityAttributes, size_t stackSize, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD creationFlags, DWORD* threadId);
// THREAD_PRIORITY_HIGHEST asks for the highest priority the process may
// have; when Linux refuses, the thread keeps its priority and TRUE is returned.
BOOL SetThreadPriority(HANDLE thread, int priority);
DWORD ResumeThread(HANDLE thread);
// Closing a thread handle of a thread that still runs detaches it.
BOOL CloseHandle(HANDLE handle);

void Sleep(DWORD milliseconds);
// Millisecond clocks, wrapping at 2^32.
DWORD GetTickCount();
DWORD timeGetTime();

HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);  // nullptr on success

char* lstrcpyA(char* destination, const char* source);

// write(2) and lseek(2) on a descriptor; HFILE_ERROR (as UINT/LONG) on failure.
UINT _lwrite(HFILE file, const void* buffer, UINT bytes);
LONG _llseek(HFILE file, LONG offset, int origin);

}  // namespace velophon::platform
