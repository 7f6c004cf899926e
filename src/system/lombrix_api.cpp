// SPDX-License-Identifier: MIT
// The exported functions of the system layer: they serve its one stream (the
// stream opened by path or fed by the host) and the fill worker.
#include <algorithm>
#include <atomic>

#include "lombrix.h"
#include "system/fill_worker.h"
#include "system/system_stream.h"

namespace lombrix {
namespace {

// Never destroyed: the unload handler below ends the worker, and C++ static
// destructors may already have run by then.
SystemStream& exportedStream()
{
    static SystemStream* stream = new SystemStream;
    return *stream;
}
FillWorker& fillWorker()
{
    static FillWorker* worker = new FillWorker;
    return *worker;
}

std::atomic<int32_t> lastNotification{-1};
std::atomic<int32_t> deferFills{0};

__attribute__((destructor)) void unloadSystemLayer()
{
    // End the feed first: a fill waiting in a read for fed bytes then returns,
    // and the worker can be joined.
    exportedStream().shutdown();
    fillWorker().stop();
}

}  // namespace
}  // namespace lombrix

using namespace lombrix;

extern "C" {

int32_t sysProbeStream(const char* path, int32_t)
{
    return exportedStream().probe(path);
}

int32_t sysQueryStream(int32_t what, int32_t)
{
    return what == LOMBRIX_QUERY_SYNC_PATTERN ? static_cast<int32_t>(exportedStream().probedPattern()) : 0;
}

int32_t sysOpenStream(const char* path, uint32_t selector)
{
    return exportedStream().open(path, selector);
}

int32_t sysReadStream(void* buffer, int32_t bytes)
{
    if (!buffer || bytes <= 0) return 0;
    return static_cast<int32_t>(exportedStream().read(buffer, static_cast<size_t>(bytes)));
}

void sysCloseStream(void)
{
    exportedStream().close();
}

intptr_t sysPassThrough(intptr_t request, intptr_t argument)
{
    return exportedStream().request(request, argument);
}

void sysNotify(int32_t code)
{
    lastNotification.store(code);
}

uint32_t sysQueuedAmount(void)
{
    return static_cast<uint32_t>(std::min<size_t>(exportedStream().queued(), UINT32_MAX));
}

int32_t sysShouldDefer(void)
{
    return deferFills.load();
}

int32_t sysScheduleFill(LombrixFillCallback callback, void* header)
{
    return fillWorker().schedule(callback, header) ? 1 : 0;
}

int32_t lombrixFeed(const void* data, size_t bytes)
{
    return exportedStream().feed(data, bytes) ? 1 : 0;
}

void lombrixFeedEnd(void)
{
    exportedStream().feedEnd();
}

void lombrixFeedReset(void)
{
    exportedStream().feedReset();
}

void lombrixSetDefer(int32_t defer)
{
    deferFills.store(defer);
}

int32_t lombrixLastNotification(void)
{
    return lastNotification.load();
}

void lombrixWaitScheduledFills(void)
{
    fillWorker().waitIdle();
}

}  // extern "C"
