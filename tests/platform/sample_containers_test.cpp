// SPDX-License-Identifier: MIT
// 24-bit samples into the 32-bit containers of devices that take only those.
#include "platform/sample_containers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace velophon::platform {
namespace {

// Feeds five little-endian 24-bit samples through widenTwentyFourBit once for each container kind
// and compares the bytes. The high container gets a zero byte below the sample, the low one gets
// its sign repeated above it, and packed keeps the three bytes unchanged.
TEST(TwentyFourBitContainers, SamplesWidenIntoTheHighOrTheLowThreeBytes)
{
    struct Case {
        uint8_t in[3];  // little-endian 24-bit
        uint8_t high[4];
        uint8_t low[4];
    };
    // For the smallest sample, 0x800000, the low form ends in 0xFF because the 32-bit value must
    // stay negative; the largest, 0x7FFFFF, ends in 0x00.
    const Case cases[] = {
        {{0x56, 0x34, 0x12}, {0x00, 0x56, 0x34, 0x12}, {0x56, 0x34, 0x12, 0x00}},
        {{0xFF, 0xFF, 0x7F}, {0x00, 0xFF, 0xFF, 0x7F}, {0xFF, 0xFF, 0x7F, 0x00}},  // largest
        {{0x00, 0x00, 0x80}, {0x00, 0x00, 0x00, 0x80}, {0x00, 0x00, 0x80, 0xFF}},  // smallest
        {{0xFF, 0xFF, 0xFF}, {0x00, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},  // -1
        {{0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00}},
    };
    // All the cases in one run, so that each sample lands where it belongs.
    std::vector<uint8_t> in;
    for (const Case& c : cases) in.insert(in.end(), c.in, c.in + 3);
    const size_t count = std::size(cases);
    // Five samples fill 20 bytes, and the 21st is a guard. No expected byte is 0xAA, so a byte
    // left unwritten shows up as a mismatch too.
    std::vector<uint8_t> high(4 * count + 1, 0xAA);
    std::vector<uint8_t> low(4 * count + 1, 0xAA);
    widenTwentyFourBit(in.data(), count, TwentyFourBitContainer::high, high.data());
    widenTwentyFourBit(in.data(), count, TwentyFourBitContainer::low, low.data());
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::vector<uint8_t>(high.begin() + 4 * i, high.begin() + 4 * i + 4),
                  std::vector<uint8_t>(cases[i].high, cases[i].high + 4));
        EXPECT_EQ(std::vector<uint8_t>(low.begin() + 4 * i, low.begin() + 4 * i + 4),
                  std::vector<uint8_t>(cases[i].low, cases[i].low + 4));
    }
    EXPECT_EQ(high.back(), 0xAA) << "written past the samples";
    EXPECT_EQ(low.back(), 0xAA) << "written past the samples";
    std::vector<uint8_t> packed(in.size());
    widenTwentyFourBit(in.data(), count, TwentyFourBitContainer::packed, packed.data());
    EXPECT_EQ(packed, in);
}

}  // namespace
}  // namespace velophon::platform
