// SPDX-License-Identifier: MIT
#include "decode/layer1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "boundary/library_state.h"
#include "decode/frame_header.h"
#include "decode/layer12_bit_writer.h"
#include "decode/scale_factor_table.h"
#include "input/frame_sync.h"
#include "support/fake_stream_test.h"
#include "support/fake_system_layer.h"

namespace velophon {
namespace {

class Layer1Test : public test::FakeStreamTest {
protected:
    // Dequantises one code of an a-bit allocation in subband 0 of a mono layout.
    static float dequantised(int32_t a, int32_t code)
    {
        state.decode.frame.layout.channels = 1;
        state.decode.layer12.allocation[0][0] = static_cast<uint8_t>(a);
        state.decode.layer12.sampleCodes[0][0][0] = code;
        dequantiseLayer1(state);
        return state.synthesis.subbands.values[0][0][0];
    }
};

TEST_F(Layer1Test, DequantisesCodesAsFractionsOfTheirWidth)
{
    struct Case {
        int32_t allocation;
        int32_t code;
        double expected;
    };
    // Allocation a means codes of a + 1 bits, and the value is (code - (2^a - 1)) * 2 / (2^(a + 1)
    // - 1). For allocation 3 and code 8 that is (8 - 7) * 2 / 15. The all-ones code, such as 3 for
    // allocation 1, gives 4/3, so a result above 1 is expected and must not be clamped.
    const Case cases[] = {
        {1, 0, -2.0 / 3},          {1, 1, 0.0},
        {1, 2, 2.0 / 3},           {1, 3, 4.0 / 3},
        {3, 8, 2.0 / 15},          {3, 7, 0.0},
        {3, 0, -14.0 / 15},        {3, 15, 16.0 / 15},
        {11, 2048, 2.0 / 4095},    {12, 4096, 2.0 / 8191},
        {13, 8192, 2.0 / 16383},   {14, 16384, 2.0 / 32767},
        {15, 32768, 2.0 / 65535},  {15, 32767, 0.0},
        {15, 0, -65534.0 / 65535}, {15, 65535, 65536.0 / 65535},
    };
    for (const Case& c : cases) {
        const float value = dequantised(c.allocation, c.code);
        // The code just below half the range must give an exact zero, so no rounding tolerance is
        // allowed there.
        if (c.expected == 0.0) {
            EXPECT_EQ(value, 0.0f) << "allocation " << c.allocation << ", code " << c.code;
        } else {
            EXPECT_FLOAT_EQ(value, static_cast<float>(c.expected))
                << "allocation " << c.allocation << ", code " << c.code;
        }
    }
}

TEST_F(Layer1Test, ScaleFactorTableHoldsTheMultipliers)
{
    // Entry i is 2 * 2^(-i/3), so three steps halve the factor: entries 0, 3 and 6 are 2, 1 and
    // 0.5. Entry 63 breaks that rule and holds a tiny nonzero number.
    EXPECT_EQ(ScaleFactorTable[0], 2.0f);
    EXPECT_EQ(ScaleFactorTable[3], 1.0f);
    EXPECT_EQ(ScaleFactorTable[6], 0.5f);
    EXPECT_FLOAT_EQ(ScaleFactorTable[1], 1.587401f);
    EXPECT_FLOAT_EQ(ScaleFactorTable[2], 1.259921f);
    EXPECT_FLOAT_EQ(ScaleFactorTable[62], static_cast<float>(2.0 * std::pow(2.0, -62.0 / 3)));
    EXPECT_EQ(ScaleFactorTable[63], 1.0e-20f);
}

TEST_F(Layer1Test, MonoFrameDecodesChannel0Only)
{
    test::BitWriter frame;
    frame.put(0xFFFF, 16).put(0x80, 8).put(0xC0, 8);  // Layer I, single channel
    frame.put(3, 4).put(0, 4).put(1, 4);              // subbands 0..2: 4-bit, none, 2-bit codes
    for (int s = 3; s < 32; ++s) frame.put(0, 4);
    frame.put(3, 6).put(0, 6);  // scale factors of subbands 0 and 2
    // The 32 header bits, 32 allocations of 4 bits and two 6-bit indices make 172 bits.
    const int headerAndSideBits = frame.bitCount();
    frame.put(8, 4).put(2, 2);  // time slot 0
    startFrame(frame.bytes(64));

    // Markers for channel 1, written after startFrame so that call cannot wipe them. A step that
    // treated the mono frame as stereo would overwrite them.
    std::memset(state.decode.layer12.allocation[1], 7, 32);
    std::memset(state.decode.layer12.scaleIndex[1][0], 9, 32);
    for (float& v : state.synthesis.subbands.values[1][0]) v = 5.0f;

    readLayer1Allocation(state);
    readLayer1ScaleFactors(state);
    EXPECT_EQ(bitPosition(), headerAndSideBits);
    readLayer1Samples(state);
    dequantiseLayer1(state);
    scaleLayer1(state);
    EXPECT_EQ(bitPosition(), headerAndSideBits + 6);

    const Layer12State& layer = state.decode.layer12;
    EXPECT_EQ(layer.scaleIndex[0][0][0], 3);
    EXPECT_EQ(layer.scaleIndex[0][0][1], 63);  // not allocated: nothing read, index 63
    EXPECT_EQ(layer.scaleIndex[0][0][2], 0);
    const float* out = state.synthesis.subbands.values[0][0];
    EXPECT_FLOAT_EQ(out[0], 2.0f / 15);  // code 8 of 4 bits, times 1.0
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_FLOAT_EQ(out[2], 2.0f * (2.0f / 3));  // code 2 of 2 bits, times 2.0
    for (int s = 3; s < 32; ++s) EXPECT_EQ(out[s], 0.0f);
    // Channel 1 is left alone.
    for (int s = 0; s < 32; ++s) {
        EXPECT_EQ(layer.allocation[1][s], 7);
        EXPECT_EQ(layer.scaleIndex[1][0][s], 9);
        EXPECT_EQ(state.synthesis.subbands.values[1][0][s], 5.0f);
    }
}

TEST_F(Layer1Test, JointSubbandsShareAllocationAndCodesButScaleByChannel)
{
    test::BitWriter frame;
    frame.put(0xFFFF, 16).put(0x80, 8).put(0x40, 8);  // Layer I, joint stereo, bound 4
    // Below the bound each channel has its own allocation field; from the bound upwards one field
    // serves both, which makes 8 + 28 fields here.
    for (int s = 0; s < 4; ++s) frame.put(0, 4).put(0, 4);
    frame.put(2, 4);  // subband 4: one 3-bit allocation
    for (int s = 5; s < 32; ++s) frame.put(0, 4);
    frame.put(3, 6).put(6, 6);  // subband 4: index per channel
    const int sideBits = frame.bitCount();
    frame.put(6, 3);  // one code for both channels
    startFrame(frame.bytes(64));
    ASSERT_EQ(state.decode.frame.layout.jointBound, 4);

    readLayer1Allocation(state);
    readLayer1ScaleFactors(state);
    ASSERT_EQ(bitPosition(), sideBits);
    readLayer1Samples(state);
    EXPECT_EQ(bitPosition(), sideBits + 3);
    dequantiseLayer1(state);
    const float shared = state.synthesis.subbands.values[0][0][4];
    EXPECT_FLOAT_EQ(shared, 6.0f / 7);  // code 6 of 3 bits: (2 + 1) x 2/7
    EXPECT_EQ(state.synthesis.subbands.values[1][0][4], shared);
    scaleLayer1(state);
    EXPECT_EQ(state.synthesis.subbands.values[0][0][4], shared);
    // Index 6 stands for 0.5, and halving this float is exact, so plain equality holds.
    EXPECT_EQ(state.synthesis.subbands.values[1][0][4], shared * 0.5f);
    EXPECT_EQ(state.decode.layer12.allocation[1][4], 2);
    EXPECT_EQ(state.decode.layer12.sampleCodes[1][0][4], 6);
}

TEST_F(Layer1Test, ResetClearsTheArraysAndTheSubbandBuffer)
{
    // The values sit at scattered positions, some in the last channel or subband, so a reset that
    // clears just the start of an array fails.
    state.decode.layer12.allocation[1][31] = 4;
    state.decode.layer12.scfsi[0][3] = 2;
    state.decode.layer12.scaleIndex[1][2][5] = 11;
    state.decode.layer12.sampleCodes[0][2][7] = 99;
    state.synthesis.subbands.values[1][2][31] = 0.25f;
    resetLayerState(state);
    EXPECT_EQ(state.decode.layer12.allocation[1][31], 0);
    EXPECT_EQ(state.decode.layer12.scfsi[0][3], 0);
    EXPECT_EQ(state.decode.layer12.scaleIndex[1][2][5], 0);
    EXPECT_EQ(state.decode.layer12.sampleCodes[0][2][7], 0);
    EXPECT_EQ(state.synthesis.subbands.values[1][2][31], 0.0f);
}

}  // namespace
}  // namespace velophon
