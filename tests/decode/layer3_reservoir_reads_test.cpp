// SPDX-License-Identifier: MIT
// The reservoir's one-window reads against its byte-by-byte walk: the same
// value and the same readPos, bitsLeft and bitsRead after every read, for
// every width, from every bit offset, across the store's seam and with the
// counters wrapping.
#include <gtest/gtest.h>

#include <random>

#include "input/main_data_reservoir.h"

namespace velophon {
namespace {

void expectSameState(const MainDataReservoir& actual, const MainDataReservoir& expected, int step)
{
    ASSERT_EQ(actual.readPos, expected.readPos) << "read " << step;
    ASSERT_EQ(actual.bitsLeft, expected.bitsLeft) << "read " << step;
    ASSERT_EQ(actual.bitsRead, expected.bitsRead) << "read " << step;
}

struct StartCase {
    const char* name;
    int32_t readPos;
    int32_t bitsRead;
};

class ReservoirReads : public ::testing::TestWithParam<StartCase> {};

TEST_P(ReservoirReads, WindowReadsMatchTheByteWalk)
{
    std::mt19937 rng(41);
    static MainDataReservoir fast, walk;  // 4 KiB each: kept off the stack
    fast = MainDataReservoir{};
    for (int i = 0; i < reservoirSize; ++i) fast.putByte(static_cast<uint32_t>(rng()));
    fast.readPos = GetParam().readPos;
    fast.bitsRead = GetParam().bitsRead;
    walk = fast;
    for (int step = 0; step < 20000; ++step) {
        // Widths 0..33: every window width, the fallback above it, and peeks.
        const uint32_t n = static_cast<uint32_t>(rng() % 34);
        const uint32_t peeked = n >= 1 && n <= 24 ? fast.peekBits(n) : 0;
        const uint32_t expected = walk.getBitsByByte(n);
        const uint32_t actual = fast.getBits(n);
        if (n <= 32) {
            ASSERT_EQ(actual, expected) << "read " << step << " of " << n << " bits";
        }
        if (n >= 1 && n <= 24) {
            ASSERT_EQ(peeked, expected) << "peek " << step << " of " << n << " bits";
        }
        expectSameState(fast, walk, step);
        if (step % 97 == 0) {
            // Rewinds leave bitsLeft anywhere in 0..8, as the decoders do.
            const int32_t back = static_cast<int32_t>(rng() % 40);
            fast.rewindBits(back);
            walk.rewindBits(back);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ReservoirReads,
    ::testing::Values(StartCase{"AtStoreStart", 0, 0},
                      StartCase{"BeforeTheSeam", reservoirSize - 3, 8 * (reservoirSize - 3)},
                      StartCase{"CountersNearWrap", 0x7FFFFFF0, static_cast<int32_t>(0x7FFFFF80u)}),
    [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace velophon
