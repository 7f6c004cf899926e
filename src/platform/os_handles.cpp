// SPDX-License-Identifier: MIT
// The calls that take an event or a thread handle alike: wait and close.
#include "platform/os_handles.h"

#include <pthread.h>

namespace velophon::platform {

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    if (handle == nullptr) return WAIT_FAILED;
    if (asObject(handle)->kind == ObjectKind::event) {
        auto* event = static_cast<EventObject*>(handle);
        std::unique_lock lock(event->mutex);
        if (!waitFor(event->changed, lock, milliseconds, [event] { return event->signalled; }))
            return WAIT_TIMEOUT;
        if (!event->manualReset) event->signalled = false;
        return WAIT_OBJECT_0;
    }
    if (asObject(handle)->kind == ObjectKind::thread) {
        auto* thread = static_cast<ThreadObject*>(handle);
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

BOOL CloseHandle(HANDLE handle)
{
    if (handle == nullptr) return FALSE;
    if (asObject(handle)->kind == ObjectKind::event) {
        delete static_cast<EventObject*>(handle);
        return TRUE;
    }
    if (asObject(handle)->kind == ObjectKind::thread) {
        auto* thread = static_cast<ThreadObject*>(handle);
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

}  // namespace velophon::platform
