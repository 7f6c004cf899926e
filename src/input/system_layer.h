// SPDX-License-Identifier: MIT
// The library's binding to the system layer: a table of its ten functions,
// bound to liblombrix. Tests bind a scripted fake instead.
#pragma once

#include <cstdint>

#include "lombrix_codes.h"

namespace velophon {

using FillCallback = int32_t (*)(void* header);

struct SystemLayer {
    int32_t (*probeStream)(const char* path, int32_t reserved);
    int32_t (*queryStream)(int32_t what, int32_t reserved);
    int32_t (*openStream)(const char* path, uint32_t selector);
    int32_t (*readStream)(void* buffer, int32_t bytes);
    void (*closeStream)();
    intptr_t (*passThrough)(intptr_t request, intptr_t argument);
    void (*notify)(int32_t code);
    uint32_t (*queuedAmount)();
    int32_t (*shouldDefer)();
    int32_t (*scheduleFill)(FillCallback callback, void* header);
};

// The bound table: liblombrix's functions as the link bound them, from the
// start (constant-initialised); the shared library binds them again at load
// through liblombrix's own module handle. The tests bind their fakes in it.
extern SystemLayer boundSystemLayer;
// liblombrix's functions as the link bound them (what boundSystemLayer holds
// at load, and what a test binds again after a fake).
extern const SystemLayer linkedSystemLayer;

// The library calls the system layer by these names.
inline int32_t sysProbeStream(const char* path, int32_t reserved)
{
    return boundSystemLayer.probeStream(path, reserved);
}
inline int32_t sysQueryStream(int32_t what, int32_t reserved)
{
    return boundSystemLayer.queryStream(what, reserved);
}
inline int32_t sysOpenStream(const char* path, uint32_t selector)
{
    return boundSystemLayer.openStream(path, selector);
}
inline int32_t sysReadStream(void* buffer, int32_t bytes)
{
    return boundSystemLayer.readStream(buffer, bytes);
}
inline void sysCloseStream()
{
    boundSystemLayer.closeStream();
}
inline intptr_t sysPassThrough(intptr_t request, intptr_t argument)
{
    return boundSystemLayer.passThrough(request, argument);
}
inline void sysNotify(int32_t code)
{
    boundSystemLayer.notify(code);
}
inline uint32_t sysQueuedAmount()
{
    return boundSystemLayer.queuedAmount();
}
inline int32_t sysShouldDefer()
{
    return boundSystemLayer.shouldDefer();
}
inline int32_t sysScheduleFill(FillCallback callback, void* header)
{
    return boundSystemLayer.scheduleFill(callback, header);
}

}  // namespace velophon
