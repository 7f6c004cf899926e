// SPDX-License-Identifier: MIT
// Events: set, reset, and released waiters (auto-reset: one per set).
#include <new>

#include "platform/os_handles.h"

namespace velophon::platform {

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, const char*)
{
    return new (std::nothrow) EventObject(manualReset != FALSE, initialState != FALSE);
}

BOOL SetEvent(HANDLE handle)
{
    if (handle == nullptr || asObject(handle)->kind != ObjectKind::event) return FALSE;
    auto* event = static_cast<EventObject*>(handle);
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
    auto* event = static_cast<EventObject*>(handle);
    std::lock_guard lock(event->mutex);
    event->signalled = false;
    return TRUE;
}

}  // namespace velophon::platform
