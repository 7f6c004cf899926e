// SPDX-License-Identifier: MIT
// The feeder thread and a system-layer fill thread sharing the decoding: a
// fill on either thread must never run beside the other.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "boundary/library_state.h"
#include "input/system_layer.h"
#include "platform/os_services.h"
#include "playback/device_output.h"
#include "playback/feeder.h"
#include "playback/output_ring.h"
#include "playback_fixture.h"
#include "support/scripted_device.h"
#include "support/system_layer_binding.h"

namespace velophon {
namespace {

using namespace platform;
using test::PlaybackTest;
using test::testFrames;

// A system layer whose scheduled fills run on a worker thread of its own, in
// order, and which asks the feeder to defer every other buffer.
struct ThreadedSystemLayer {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<FillCallback, void*>> fills;
    bool quit = false;
    std::atomic<int32_t> deferAsks{0};
    std::thread worker;

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return quit || !fills.empty(); });
            if (quit) return;
            auto [callback, header] = fills.front();
            fills.pop_front();
            lock.unlock();
            callback(header);
            lock.lock();
        }
    }
};

ThreadedSystemLayer* threaded = nullptr;

int32_t threadedSchedule(FillCallback callback, void* header)
{
    {
        std::lock_guard lock(threaded->mutex);
        threaded->fills.emplace_back(callback, header);
    }
    threaded->wake.notify_one();
    return 1;
}

int32_t threadedShouldDefer()
{
    return ++threaded->deferAsks % 2;
}

using FeederThreads = PlaybackTest;

TEST_F(FeederThreads, FillsOnBothThreadsDecodeTheStreamInOrder)
{
    ThreadedSystemLayer layer;
    threaded = &layer;
    SystemLayer table = boundSystemLayer;
    table.scheduleFill = threadedSchedule;
    table.shouldDefer = threadedShouldDefer;
    bindSystemLayer(table);
    layer.worker = std::thread([&layer] { layer.run(); });

    state.boundary.fillEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    state.boundary.feederHandle = CreateThread(nullptr, 10240, feederLoop, nullptr, 0, nullptr);
    ASSERT_NE(state.boundary.feederHandle, nullptr);

    prepareStereo();
    ASSERT_EQ(startOutput(), 1);
    // Buffers come back four at a time, so that the feeder fills some while
    // the worker fills those handed to it. A write that never comes (a lost
    // buffer) ends the wait after a minute instead of hanging the suite.
    const size_t buffersPlayed = 200;
    bool allWritten = waitForScriptedWrites(10, 60000);
    for (size_t played = 4; allWritten && played <= buffersPlayed; played += 4) {
        advanceScriptedClock(4 * 1152);
        allWritten = waitForScriptedWrites(10 + played, 60000);
    }

    {
        std::lock_guard lock(layer.mutex);
        layer.quit = true;
    }
    layer.wake.notify_one();
    layer.worker.join();
    EXPECT_EQ(stopOutput(), MMSYSERR_NOERROR);
    state.boundary.feederQuit = true;
    SetEvent(state.boundary.fillEvent);
    EXPECT_EQ(WaitForSingleObject(state.boundary.feederHandle, INFINITE), WAIT_OBJECT_0);
    CloseHandle(state.boundary.feederHandle);
    CloseHandle(state.boundary.fillEvent);
    state.boundary.feederHandle = nullptr;
    state.boundary.fillEvent = nullptr;
    test::FakeSystemLayer::unbind();
    system.bind();
    threaded = nullptr;
    ASSERT_TRUE(allWritten);

    // One fill at a time, each written as soon as it is filled: the written
    // buffers follow each other in the stream.
    auto writes = scriptedWrites();
    ASSERT_EQ(writes.size(), 10 + buffersPlayed);
    int64_t index = 0;
    for (const auto& write : writes) {
        ASSERT_EQ(write.bytes.size(), 4608u);
        const int16_t* values = reinterpret_cast<const int16_t*>(write.bytes.data());
        for (int i = 0; i < 2304; ++i, ++index) ASSERT_EQ(values[i], test::defaultPattern(index)) << index;
    }
    EXPECT_GT(layer.deferAsks.load(), 0);
}

}  // namespace
}  // namespace velophon
