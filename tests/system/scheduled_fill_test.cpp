// SPDX-License-Identifier: MIT
// Scheduled fills: run on the system layer's thread, in order, one at a
// time; a header still waiting is not queued twice.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "system_layer_fixture.h"

namespace lombrix_test {
namespace {

struct FillLog {
    std::mutex lock;
    std::condition_variable released;
    bool holding = false;  // the first fill waits until the test releases it
    std::vector<void*> order;
    std::vector<std::thread::id> threads;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
};
FillLog* log = nullptr;

int32_t recordFill(void* header)
{
    if (log->inside.fetch_add(1) != 0) log->overlaps.fetch_add(1);
    {
        std::unique_lock<std::mutex> guard(log->lock);
        log->released.wait(guard, [] { return !log->holding; });
        log->order.push_back(header);
        log->threads.push_back(std::this_thread::get_id());
    }
    log->inside.fetch_sub(1);
    return 0;
}

class ScheduledFill : public SystemLayerTest {
protected:
    void SetUp() override
    {
        SystemLayerTest::SetUp();
        log = &fills;
    }
    void TearDown() override
    {
        release();
        lombrixWaitScheduledFills();
        log = nullptr;
        SystemLayerTest::TearDown();
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> guard(fills.lock);
            fills.holding = false;
        }
        fills.released.notify_all();
    }
    FillLog fills;
    int headers[12] = {};
};

TEST_F(ScheduledFill, RunInOrderOneAtATimeOnAThreadOfTheirOwn)
{
    fills.holding = true;
    for (int i = 0; i < 10; ++i) ASSERT_EQ(sysScheduleFill(recordFill, &headers[i]), 1);
    release();
    lombrixWaitScheduledFills();
    ASSERT_EQ(fills.order.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(fills.order[static_cast<size_t>(i)], &headers[i]);
    EXPECT_EQ(fills.overlaps.load(), 0);
    for (std::thread::id id : fills.threads) {
        EXPECT_EQ(id, fills.threads[0]);
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST_F(ScheduledFill, AHeaderStillWaitingIsNotQueuedTwice)
{
    fills.holding = true;
    ASSERT_EQ(sysScheduleFill(recordFill, &headers[0]), 1);  // taken by the worker, held
    while (fills.inside.load() == 0) std::this_thread::yield();
    // headers[0] is running, so it may wait again; headers[1] may wait only once.
    EXPECT_EQ(sysScheduleFill(recordFill, &headers[1]), 1);
    EXPECT_EQ(sysScheduleFill(recordFill, &headers[1]), 0);
    EXPECT_EQ(sysScheduleFill(recordFill, &headers[0]), 1);
    EXPECT_EQ(sysScheduleFill(recordFill, &headers[0]), 0);
    EXPECT_EQ(sysScheduleFill(nullptr, &headers[2]), 0);
    release();
    lombrixWaitScheduledFills();
    EXPECT_EQ(fills.order, (std::vector<void*>{&headers[0], &headers[1], &headers[0]}));
    // Done: the same header may be scheduled again.
    EXPECT_EQ(sysScheduleFill(recordFill, &headers[1]), 1);
}

}  // namespace
}  // namespace lombrix_test
