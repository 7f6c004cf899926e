// SPDX-License-Identifier: MIT
// A test fixture that starts from the library's load state with the fake
// system layer bound, for tests that serve a stream and read it bit by bit.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "boundary/library_state.h"
#include "decode/frame_header.h"
#include "input/frame_sync.h"
#include "support/fake_system_layer.h"
#include "support/library_reset.h"

namespace velophon::test {

class FakeStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        restoreLoadState();
        fake_ = FakeSystemLayer{};
        fake_.bind();
    }
    void TearDown() override { FakeSystemLayer::unbind(); }

    // Serves the bytes as the stream, finds the first frame and reads its header.
    void startFrame(const std::vector<uint8_t>& bytes)
    {
        fake_.stream = bytes;
        ASSERT_EQ(findSync(state.input), 1);
        parseFrameHeader(state);
        deriveFrameLayout(state);
    }

    // Reader position in bits from ring word 0 (for streams shorter than a chunk).
    static int32_t bitPosition() { return state.input.reader.wordIndex * 32 + state.input.reader.bitOffset; }

    FakeSystemLayer& fake_ = fakeSystemLayer();
};

}  // namespace velophon::test
