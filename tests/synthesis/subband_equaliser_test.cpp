// SPDX-License-Identifier: MIT
// The subband equaliser: the list of active subbands and its application.
#include "synthesis/subband_equaliser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "boundary/library_state.h"
#include "boundary/stream_reset.h"
#include "support/library_reset.h"
#include "synthesis/polyphase_synthesis.h"

namespace velophon {
namespace {

// The equaliser is part of the library's shared state, so every test starts by restoring the
// load-time state. Otherwise the gains of one test would act in the next.
class SubbandEqualiserTest : public ::testing::Test {
protected:
    void SetUp() override { restoreLoadState(); }
    SubbandEqualiser& eq() { return state.synthesis.equaliser; }

    // Copies the active part of the list, which is the first activeCount entries; whatever lies
    // beyond that count is ignored.
    std::vector<int32_t> listed()
    {
        std::vector<int32_t> bands;
        for (int i = 0; i < eq().activeCount.load(); ++i) bands.push_back(eq().activeBands[i].load());
        return bands;
    }

    static void fill(float* gains, float value)
    {
        for (int b = 0; b < 32; ++b) gains[b] = value;
    }
};

TEST_F(SubbandEqualiserTest, AtLoadGainsAreUnityAndBlocksPassUnchanged)
{
    float gains[32];
    // Zeros beforehand, so the ones found below must have been written by the call.
    fill(gains, 0.0f);
    getEqualiserGains(state.synthesis.equaliser, gains);
    for (float g : gains) EXPECT_EQ(std::bit_cast<uint32_t>(g), std::bit_cast<uint32_t>(1.0f));
    EXPECT_EQ(eq().activeCount.load(), 0);

    float block[32];
    for (int s = 0; s < 32; ++s) block[s] = 0.01f * static_cast<float>(s) - 0.1f;
    float before[32];
    std::memcpy(before, block, sizeof block);
    applyEqualiser(state.synthesis.equaliser, block);
    EXPECT_EQ(std::memcmp(before, block, sizeof block), 0);
}

TEST_F(SubbandEqualiserTest, ListsChangedSubbandsInOrderAndAppliesTheirGains)
{
    float gains[32];
    fill(gains, 1.0f);
    gains[31] = 0.5f;
    gains[1] = 2.0f;
    setEqualiserGains(state.synthesis.equaliser, gains);
    EXPECT_EQ(listed(), (std::vector<int32_t>{1, 31}));

    // Subband 2 has unity gain and is not listed, so its sample must come through unchanged beside
    // the two that are scaled.
    float block[32] = {};
    block[1] = 0.25f;
    block[31] = 0.5f;
    block[2] = 0.125f;
    applyEqualiser(state.synthesis.equaliser, block);
    EXPECT_EQ(block[1], 0.5f);
    EXPECT_EQ(block[31], 0.25f);
    EXPECT_EQ(block[2], 0.125f);
}

TEST_F(SubbandEqualiserTest, ComparesBitPatternsNotValues)
{
    // Every pattern but exactly 1.0 is listed and applied, the float just above
    // 1.0, -0.0 and NaN included; reading the gains back gives the same bits.
    const float justAbove = std::nextafter(1.0f, 2.0f);
    EXPECT_EQ(justAbove, 1.0000001f);
    float gains[32];
    fill(gains, 1.0f);
    gains[3] = justAbove;
    gains[7] = -0.0f;
    gains[8] = 0.0f;
    gains[9] = -1.0f;
    gains[10] = std::numeric_limits<float>::quiet_NaN();
    setEqualiserGains(state.synthesis.equaliser, gains);
    EXPECT_EQ(listed(), (std::vector<int32_t>{3, 7, 8, 9, 10}));

    float back[32];
    getEqualiserGains(state.synthesis.equaliser, back);
    // Compared as bytes because the NaN gain would be unequal to itself.
    EXPECT_EQ(std::memcmp(back, gains, sizeof gains), 0);

    float block[32];
    fill(block, 0.75f);
    applyEqualiser(state.synthesis.equaliser, block);
    EXPECT_EQ(block[3], 0.75f * justAbove);
    // The gain is so close to 1 that the product could be mistaken for an untouched sample, so
    // this checks that it really was applied.
    EXPECT_NE(block[3], 0.75f);
    EXPECT_EQ(block[7], 0.0f);
    // The comparison above treats both zeros as equal, so the sign is checked apart: 0.75 times
    // -0.0 is -0.0.
    EXPECT_TRUE(std::signbit(block[7]));
    EXPECT_EQ(block[9], -0.75f);
    EXPECT_TRUE(std::isnan(block[10]));
    EXPECT_EQ(block[11], 0.75f);
}

TEST_F(SubbandEqualiserTest, AllGainsBackToUnityEmptyTheList)
{
    float gains[32];
    fill(gains, 0.5f);
    setEqualiserGains(state.synthesis.equaliser, gains);
    // With no gain at unity, the list holds all 32 subbands, its greatest length.
    EXPECT_EQ(eq().activeCount.load(), 32);
    fill(gains, 1.0f);
    setEqualiserGains(state.synthesis.equaliser, gains);
    EXPECT_EQ(eq().activeCount.load(), 0);
}

TEST_F(SubbandEqualiserTest, GainOnSubbandZeroSaturatesInTheSynthesis)
{
    float gains[32];
    fill(gains, 1.0f);
    gains[0] = 4.0f;
    setEqualiserGains(state.synthesis.equaliser, gains);
    float block[32] = {};
    // With the gain of 4 this sample becomes 3.0. The synthesis scales the caller's block in
    // place, which is why the block itself can be checked afterwards.
    block[0] = 0.75f;
    int16_t out[32];
    synthesiseBlock(state, block, 0, out);
    EXPECT_EQ(block[0], 3.0f);
    // The amplified sample lands beyond the 16-bit range and must stop at the largest value
    // instead of wrapping round.
    EXPECT_EQ(state.synthesis.polyphase.conversion[0], 32767);
}

TEST_F(SubbandEqualiserTest, GainsSurviveTheStreamReset)
{
    float gains[32];
    fill(gains, 1.0f);
    gains[5] = 0.0f;
    setEqualiserGains(state.synthesis.equaliser, gains);
    // Resetting the stream keeps the gains, unlike restoreLoadState, which sets them back to
    // unity.
    resetStreamState();
    EXPECT_EQ(listed(), (std::vector<int32_t>{5}));
}

TEST_F(SubbandEqualiserTest, ListStaysValidWhileTheHostRewritesIt)
{
    // The host's thread alternates two gain sets while this thread applies
    // them: every listed entry read is a subband number, and the gains used
    // are one of the two sets' values for that subband.
    float sparse[32], dense[32];
    fill(sparse, 1.0f);
    fill(dense, 0.5f);
    sparse[30] = 0.5f;
    std::atomic<bool> done{false};
    std::thread host([&] {
        // Even passes write the dense set, which lists all 32 subbands, and odd passes the sparse
        // one, which lists only subband 30. The list therefore keeps growing and shrinking under
        // the reader.
        for (int i = 0; i < 2000; ++i) setEqualiserGains(state.synthesis.equaliser, i % 2 ? sparse : dense);
        done = true;
    });
    while (!done.load()) {
        // The count is read once and bounds the loop. The host may rewrite the list in between, so
        // entries can come from either set, and only their range is checked.
        int32_t count = eq().activeCount.load();
        ASSERT_GE(count, 0);
        ASSERT_LE(count, 32);
        for (int32_t i = 0; i < count; ++i) {
            int32_t band = eq().activeBands[i].load();
            ASSERT_GE(band, 0);
            ASSERT_LT(band, 32);
        }
        float block[32];
        fill(block, 1.0f);
        applyEqualiser(state.synthesis.equaliser, block);
        // One block may mix gains of both sets, so either value is allowed in every subband. A
        // result of 0.25 would mean that a subband was scaled twice.
        for (float v : block) ASSERT_TRUE(v == 1.0f || v == 0.5f);
    }
    host.join();
}

}  // namespace
}  // namespace velophon
