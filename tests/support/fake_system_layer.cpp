// SPDX-License-Identifier: MIT
#include "support/fake_system_layer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "support/system_layer_binding.h"

namespace velophon::test {

namespace {
// Implements the system layer with free functions that serve a stream from memory, return preset
// answers and record the calls made. They carry no context argument, so they reach their data
// through this one pointer, and only one instance can be bound at a time. Scheduled fills are not
// run when they arrive: they wait in a queue until a test calls runScheduledFills, which lets it
// stop playback in between.
FakeSystemLayer* active = nullptr;
// Guards the queue of scheduled fills only.
std::mutex fillLock;

int32_t probe(const char* path, int32_t)
{
    active->probedPaths.emplace_back(path ? path : "");
    return active->probeResult;
}
int32_t query(int32_t, int32_t)
{
    return active->queryResult;
}
int32_t open(const char* path, uint32_t selector)
{
    ++active->opens;
    active->openedPaths.emplace_back(path ? path : "");
    active->openSelectors.push_back(selector);
    return active->openResult;
}
int32_t read(void* buffer, int32_t bytes)
{
    ++active->reads;
    // Each read lowers the amount by one step, stopping at 0, even when no bytes are left: 100
    // with a step of 40 goes to 60, 20, 0.
    if (active->queuedAmount >= active->queuedAmountStep) {
        active->queuedAmount -= active->queuedAmountStep;
    } else {
        active->queuedAmount = 0;
    }
    // The min keeps the unsigned subtraction from wrapping when readPosition lies past the end of
    // the stream.
    size_t left = active->stream.size() - std::min(active->readPosition, active->stream.size());
    size_t n = std::min<size_t>(left, static_cast<size_t>(std::max(bytes, 0)));
    // With 10 bytes left, 2048 asked and a chunkLimit of 4, the read gives 4.
    if (active->chunkLimit > 0) n = std::min<size_t>(n, static_cast<size_t>(active->chunkLimit));
    if (n > 0) std::memcpy(buffer, active->stream.data() + active->readPosition, n);
    active->readPosition += n;
    return static_cast<int32_t>(n);
}
void close()
{
    ++active->closes;
}
intptr_t passThrough(intptr_t, intptr_t)
{
    ++active->passThroughs;
    return active->passThroughResult;
}
void notify(int32_t code)
{
    active->notifications.push_back(code);
}
uint32_t queued()
{
    return active->queuedAmount;
}
int32_t defer()
{
    return active->shouldDefer;
}
int32_t schedule(FillCallback callback, void* header)
{
    std::lock_guard<std::mutex> guard(fillLock);
    active->scheduledFills.emplace_back(callback, header);
    return 1;
}
}  // namespace

void FakeSystemLayer::bind()
{
    // Set before the functions are bound, since each of them dereferences it.
    active = this;
    bindSystemLayer(
        SystemLayer{probe, query, open, read, close, passThrough, notify, queued, defer, schedule});
}

void FakeSystemLayer::unbind()
{
    bindSystemLayer(lombrixSystemLayer());
    active = nullptr;
}

int FakeSystemLayer::runScheduledFills(int limit)
{
    int runs = 0;
    while (runs < limit) {
        std::pair<FillCallback, void*> fill;
        {
            // The lock is released before the callback runs, because a fill that schedules another
            // takes the same non-recursive mutex. Such a new fill joins the back of the queue and
            // runs in this same call if the limit allows.
            std::lock_guard<std::mutex> guard(fillLock);
            if (scheduledFills.empty()) break;
            fill = scheduledFills.front();
            scheduledFills.pop_front();
        }
        fill.first(fill.second);
        ++runs;
    }
    return runs;
}

size_t FakeSystemLayer::pendingFills()
{
    std::lock_guard<std::mutex> guard(fillLock);
    return scheduledFills.size();
}

FakeSystemLayer& fakeSystemLayer()
{
    static FakeSystemLayer fake;
    return fake;
}

}  // namespace velophon::test
