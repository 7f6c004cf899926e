// SPDX-License-Identifier: MIT
// Shared setup of the playback tests: the scripted device, the fake system
// layer and a frame driver that places known values.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "boundary/library_state.h"
#include "support/fake_system_layer.h"
#include "support/scripted_device.h"

namespace velophon::test {

// What testFrameDriver does: each call that still has a frame places
// valuesPerCall values (pattern of the running value index) and returns 1;
// once framesLeft reaches 0 it returns 0.
struct TestFrames {
    int32_t valuesPerCall = 2304;
    std::atomic<int32_t> framesLeft{1 << 30};
    std::atomic<int32_t> calls{0};
    int64_t nextIndex = 0;
    int16_t (*pattern)(int64_t index) = nullptr;  // nullptr: index % 20000
};

extern TestFrames testFrames;
int32_t testFrameDriver(DecoderInstance& instance);
// The value the default pattern gives the value of this running index.
inline int16_t defaultPattern(int64_t index)
{
    return static_cast<int16_t>(index % 20000);
}

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Stereo 44.1 kHz output, headers allocated, prepared.
    void prepareStereo();
    // Buffer sizes of every accepted device write, in order.
    static std::vector<size_t> writtenSizes();

    FakeSystemLayer& system = fakeSystemLayer();
};

}  // namespace velophon::test
