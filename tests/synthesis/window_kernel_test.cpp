// SPDX-License-Identifier: MIT
// The SSE2 window step against the reference form, value for value.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/decode_harness.h"
#include "support/test_files.h"
#include "synthesis/polyphase_synthesis.h"

namespace velophon {
namespace {

#if defined(__SSE2__)

TEST(WindowKernel, Sse2MatchesReferenceOnRandomHistories)
{
    // Full-range values make the 32-bit sums wrap and the outputs saturate;
    // small ones exercise the rounding toward zero.
    std::mt19937 rng(17);
    for (int limit : {32767, 3000, 40}) {
        std::uniform_int_distribution<int> value(-limit - 1, limit);
        std::vector<int16_t> h(historySize);
        for (int trial = 0; trial < 300; ++trial) {
            for (int16_t& v : h) v = static_cast<int16_t>(value(rng));
            const int32_t p = 64 * (trial % 16);
            int16_t expected[32], actual[32];
            windowHistoryReference(h.data(), p, expected);
            windowHistorySse2(h.data(), p, actual);
            for (int j = 0; j < 32; ++j) ASSERT_EQ(actual[j], expected[j]) << "p " << p << ", y[" << j << "]";
        }
    }
}

TEST(WindowKernel, Sse2MatchesReferenceOnARealStream)
{
    const std::string path = test::conformanceDir() + "/reference/l2-fl16.bit";
    if (!test::fileExists(path)) GTEST_SKIP() << path << " not found";
    const std::vector<uint8_t> bytes = test::readFile(path);
    // The window kernel runs inside the reference block form only.
    selectBlockKernel(synthesiseHistoryReference);
    selectWindowKernel(windowHistoryReference);
    std::vector<int16_t> reference = test::decodeStream(bytes).pcm;
    selectWindowKernel(windowHistorySse2);
    std::vector<int16_t> fast = test::decodeStream(bytes).pcm;
    selectWindowKernel(defaultWindowKernel());
    selectBlockKernel(defaultBlockKernel());
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(fast, reference);
}

#endif

}  // namespace
}  // namespace velophon
