// SPDX-License-Identifier: MIT
// A scripted system layer for tests: serves a byte string in chunks, answers
// probe and query with chosen values, records notifications and holds
// scheduled fills until the test runs them.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "input/system_layer.h"

namespace velophon::test {

struct FakeSystemLayer {
    std::vector<uint8_t> stream;  // the bytes delivered by reads
    size_t readPosition = 0;
    int32_t chunkLimit = 0;  // deliver at most this many bytes a read (0: as asked)
    int32_t probeResult = 0;
    int32_t queryResult = 0;
    int32_t openResult = 7;
    uint32_t queuedAmount = 0;
    uint32_t queuedAmountStep = 0;  // subtracted from queuedAmount by each read
    int32_t shouldDefer = 0;
    intptr_t passThroughResult = 0;

    int reads = 0;
    int opens = 0;
    int closes = 0;
    int passThroughs = 0;
    std::vector<std::string> probedPaths;
    std::vector<std::string> openedPaths;
    std::vector<uint32_t> openSelectors;
    std::vector<int32_t> notifications;
    // Guarded by a lock inside the fake: the feeder thread may schedule fills
    // while the test runs them. Use pendingFills() while threads run.
    std::deque<std::pair<FillCallback, void*>> scheduledFills;

    // Binds this fake as the library's system layer (one fake at a time).
    void bind();
    // Restores the real system layer.
    static void unbind();
    // Runs the scheduled fills in order until none is left (fills may schedule more).
    int runScheduledFills(int limit = 1000);
    size_t pendingFills();
};

FakeSystemLayer& fakeSystemLayer();

}  // namespace velophon::test
