// A test fixture that starts from the library's load state with the fake
// system layer bound, for tests that serve a stream and read it bit by bit.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "boundary/library_state.h"
#include "support/fake_system_layer.h"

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

    // Reader position in bits from ring word 0 (for streams shorter than a chunk).
    static int32_t bitPosition() { return state.input.reader.wordIndex * 32 + state.input.reader.bitOffset; }

    FakeSystemLayer& fake_ = fakeSystemLayer();
};

}  // namespace velophon::test
