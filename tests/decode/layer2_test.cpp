// SPDX-License-Identifier: MIT
#include "decode/layer2.h"

#include <gtest/gtest.h>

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
#include "support/library_reset.h"

namespace velophon {
namespace {

// Checks Layer II decoding, from the constant tables up to whole frames. Some tests fill the
// layout and arrays by hand and run only dequantising and scaling; others write a frame, start it
// and run allocation, scale factors, samples, dequantising and scaling in that order. A call to
// the sample, dequantise and scale steps handles three samples per subband, and the scale step is
// told which third of the frame's scale factors to use. Layout, arrays and subband buffer live in
// one shared state, so values left by an earlier call matter, and several tests plant them on
// purpose.
class Layer2Test : public test::FakeStreamTest {
protected:
    // A mono layout with table 0, for steps that work on prepared arrays.
    static void monoTable0()
    {
        // No header is parsed here, so the fields the later steps look at are set by hand. A joint
        // bound equal to the subband limit means that no subband is shared between channels.
        FrameLayout& layout = state.decode.frame.layout;
        layout.channels = 1;
        layout.subbandLimit = 27;
        layout.jointBound = 27;
        layout.allocTableId = 0;
        layout.allocTable = &layer2AllocTables[0];
    }
};

TEST_F(Layer2Test, DegroupsCodeWordsLeastSignificantDigitFirst)
{
    struct Case {
        uint32_t steps;
        uint32_t word;
        uint8_t digits[3];
    };
    // A word packs three digits in base steps, the first sample lowest: 5 = 2 + 1 * 3 + 0 * 9
    // gives 2, 1, 0. The field can hold more than the packing needs, as 5 bits reach 31 while
    // three 3-step digits end at 26. Such words wrap, so 27 gives 0, 0, 0 and 31 gives 1, 1, 0,
    // and the tables need entries for them too.
    const Case cases[] = {
        {3, 5, {2, 1, 0}},    {3, 26, {2, 2, 2}},  {3, 27, {0, 0, 0}},  {3, 31, {1, 1, 0}},
        {5, 0, {0, 0, 0}},    {5, 124, {4, 4, 4}}, {5, 125, {0, 0, 0}}, {5, 7, {2, 1, 0}},
        {9, 1023, {6, 5, 3}}, {9, 728, {8, 8, 8}}, {9, 100, {1, 2, 1}},
    };
    for (const Case& c : cases) {
        const auto& table = c.steps == 3   ? GroupingTable.steps3.data()
                            : c.steps == 5 ? GroupingTable.steps5.data()
                                           : GroupingTable.steps9.data();
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(table[c.word][j], c.digits[j])
                << c.steps << " steps, word " << c.word << ", digit " << j;
        }
    }
}

TEST_F(Layer2Test, DequantisesEveryQuantiserOntoItsSymmetricSteps)
{
    // Table 0, subband 3: allocation 1 = 3 steps, 2 = 5, 3 = 7, 4 = 9, 5 = 15; subband 0: 15 = 65535.
    struct Case {
        int32_t subband;
        int32_t allocation;
        int32_t code;
        double expected;
    };
    // With n steps the value is (2 * code - (n - 1)) / n, so code 1 of 9 steps gives (2 - 8) / 9 =
    // -6/9. The middle code is exactly zero. Code 15 of 15 steps is one past the last step and
    // gives 16/15, with no clamping.
    const Case cases[] = {
        {3, 1, 0, -2.0 / 3},   {3, 1, 1, 0.0},
        {3, 1, 2, 2.0 / 3},    {3, 2, 0, -0.8},
        {3, 2, 1, -0.4},       {3, 2, 2, 0.0},
        {3, 2, 3, 0.4},        {3, 2, 4, 0.8},
        {3, 3, 0, -6.0 / 7},   {3, 3, 6, 6.0 / 7},
        {3, 3, 3, 0.0},        {3, 4, 0, -8.0 / 9},
        {3, 4, 1, -6.0 / 9},   {3, 4, 4, 0.0},
        {3, 4, 8, 8.0 / 9},    {3, 5, 0, -14.0 / 15},
        {3, 5, 14, 14.0 / 15}, {3, 5, 15, 16.0 / 15},
        {3, 5, 7, 0.0},        {0, 15, 0, -65534.0 / 65535},
        {0, 15, 32767, 0.0},   {0, 15, 65534, 65534.0 / 65535},
    };
    monoTable0();
    for (const Case& c : cases) {
        state.decode.layer12.allocation[0][c.subband] = static_cast<uint8_t>(c.allocation);
        for (int j = 0; j < 3; ++j) state.decode.layer12.sampleCodes[0][j][c.subband] = c.code;
        dequantiseLayer2(state);
        for (int j = 0; j < 3; ++j) {
            const float value = state.synthesis.subbands.values[0][j][c.subband];
            if (c.expected == 0.0) {
                EXPECT_EQ(value, 0.0f) << "allocation " << c.allocation << ", code " << c.code;
            } else {
                EXPECT_FLOAT_EQ(value, static_cast<float>(c.expected))
                    << "allocation " << c.allocation << ", code " << c.code;
            }
        }
        // Frees the subband again, so that each case runs with just one allocated subband and the
        // move from subband 3 to subband 0 leaves no old allocation behind.
        state.decode.layer12.allocation[0][c.subband] = 0;
    }
}

TEST_F(Layer2Test, ClassConstantsAreTheStandardFactors)
{
    struct Row {
        int q;
        uint32_t steps;
        int32_t digitBits;
        double c, cd;
    };
    // These factors fit the formula c * (code / offset - 1) + cd. For 3 steps the offset is 2, so
    // code 0 gives -4/3 + 2/3 = -2/3 and code 2 gives 0 + 2/3. The classes with 3, 5 and 9 steps
    // have cd equal to half of c, while the other rows have cd = 2 / steps, because their step
    // count is one less than a power of two.
    const Row rows[] = {{0, 3, 2, 4.0 / 3, 2.0 / 3},
                        {1, 5, 3, 8.0 / 5, 4.0 / 5},
                        {2, 7, 3, 8.0 / 7, 2.0 / 7},
                        {3, 9, 4, 16.0 / 9, 8.0 / 9},
                        {4, 15, 4, 16.0 / 15, 2.0 / 15},
                        {9, 511, 9, 512.0 / 511, 2.0 / 511},
                        {16, 65535, 16, 65536.0 / 65535, 2.0 / 65535}};
    for (const Row& r : rows) {
        const ClassConstant& k = ClassConstants[r.q];
        EXPECT_EQ(k.steps, r.steps);
        EXPECT_EQ(k.digitBits, r.digitBits);
        EXPECT_EQ(k.offset, 1 << (r.digitBits - 1));
        // Exact equality is meant here: each constant must be the float nearest to the true
        // quotient, not a product of already rounded factors that is one bit off.
        EXPECT_EQ(k.c, static_cast<float>(r.c)) << "class " << r.q;
        EXPECT_EQ(k.cd, static_cast<float>(r.cd)) << "class " << r.q;
    }
}

// The planned reads take a step's three codes in at most two reads of 32
// bits: every ungrouped code is at most 16 bits wide, and every grouped word
// is one the degrouping tables cover.
TEST(Layer2AllocationTables, EveryEntryIsAQuantiserThePlannedReadsTake)
{
    for (int t = 0; t < 5; ++t) {
        const AllocTable& table = layer2AllocTables[t];
        for (int s = 0; s < table.subbandLimit; ++s) {
            const AllocRow& row = table.rows[s];
            // Allocation 0 means that the subband carries no samples, so it has no quantiser to
            // check. The width of the field sets how many entries the row has.
            for (int a = 1; a < (1 << row.fieldBits); ++a) {
                const AllocEntry& entry = row.entries[a];
                SCOPED_TRACE(testing::Message() << "table " << t << " subband " << s << " allocation " << a);
                if (entry.grouping == 1) {
                    // A grouped word must hold steps cubed values: 27 fit in 5 bits, 125 in 7 and
                    // 729 in 10. Any other step count yields 0 here, so a grouped entry with a
                    // real width but no degrouping table fails the comparison.
                    const int bits = entry.steps == 3 ? 5 : entry.steps == 5 ? 7 : entry.steps == 9 ? 10 : 0;
                    EXPECT_EQ(entry.codeBits, bits);
                } else {
                    EXPECT_EQ(entry.grouping, 3);
                    EXPECT_GE(entry.codeBits, 2);
                    EXPECT_LE(entry.codeBits, 16);
                    // Separate codes leave the all-ones pattern unused as a step, so 3 bits give 7
                    // steps and 16 bits give 65535.
                    EXPECT_EQ(entry.steps, (1u << entry.codeBits) - 1);
                }
            }
        }
    }
}

// One allocated subband of a mono frame with each scfsi value.
TEST_F(Layer2Test, ScaleFactorSelectionSpreadsTheIndicesOverThreeParts)
{
    struct Case {
        uint32_t scfsi;
        std::vector<uint32_t> indices;
        uint8_t parts[3];
    };
    // The selection value decides how many indices are in the stream and which parts repeat one.
    // Value 1 shares the first index between parts 0 and 1, value 3 shares the second between
    // parts 1 and 2, and value 2 uses a single index for all three.
    const Case cases[] = {
        {0, {10, 20, 30}, {10, 20, 30}},
        {1, {10, 20}, {10, 10, 20}},
        {2, {10}, {10, 10, 10}},
        {3, {10, 20}, {10, 20, 20}},
    };
    for (const Case& c : cases) {
        // Four separate streams are started within one test body, so the library state and the
        // fake are renewed for each. Otherwise a case would begin with whatever the case before it
        // left behind.
        restoreLoadState();
        fake_ = test::FakeSystemLayer{};
        fake_.bind();
        test::BitWriter frame;
        frame.put(0xFFFD, 16).put(0x24, 8).put(0xC0, 8);  // 48 kHz, 48 kbit/s, mono: table 2
        frame.put(0, 4).put(1, 4);                        // subband 1 allocated
        for (int s = 2; s < 8; ++s) frame.put(0, 3);
        frame.put(c.scfsi, 2);
        for (uint32_t index : c.indices) frame.put(index, 6);
        // Header, allocations and selection take 32 + 26 + 2 = 60 bits, then 6 bits follow per
        // index. The side information therefore ends at bit 78 for value 0, at 66 for value 2 and
        // at 72 for the other two.
        const int sideBits = frame.bitCount();
        startFrame(frame.bytes(64));
        ASSERT_EQ(state.decode.frame.layout.allocTableId, 2);
        readLayer2Allocation(state);
        readLayer2ScaleFactors(state);
        EXPECT_EQ(bitPosition(), sideBits) << "scfsi " << c.scfsi;
        for (int part = 0; part < 3; ++part) {
            EXPECT_EQ(state.decode.layer12.scaleIndex[0][part][1], c.parts[part]) << "scfsi " << c.scfsi;
            // Subband 0 has no allocation, so it takes no bits from the stream and gets index 63
            // in each part.
            EXPECT_EQ(state.decode.layer12.scaleIndex[0][part][0], 63);
        }
    }
}

TEST_F(Layer2Test, ScalingUsesThePartOfTheGranule)
{
    monoTable0();
    Layer12State& layer = state.decode.layer12;
    layer.allocation[0][0] = 1;
    layer.scaleIndex[0][0][0] = 3;  // 1.0
    layer.scaleIndex[0][1][0] = 6;  // 0.5
    layer.scaleIndex[0][2][0] = 9;  // 0.25
    const float expected[3] = {2.0f / 3, 1.0f / 3, 1.0f / 6};
    for (int part = 0; part < 3; ++part) {
        for (int j = 0; j < 3; ++j) layer.sampleCodes[0][j][0] = 2;
        // Scaling multiplies the subband buffer in place, so the values must be dequantised afresh
        // for each part. Without this the factors would pile up, and part 2 would give 2/3 * 1 *
        // 0.5 * 0.25 = 1/12 instead of 1/6.
        dequantiseLayer2(state);
        scaleLayer2(state, part);
        for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(state.synthesis.subbands.values[0][j][0], expected[part]);
    }
}

TEST_F(Layer2Test, BoundAboveTheLimitCodesEveryCodedSubbandPerChannel)
{
    test::BitWriter frame;
    frame.put(0xFFFD, 16).put(0x14, 8).put(0x70, 8);  // 48 kHz, 32 kbit/s, joint, bound 16: table 2
    // Allocations of subbands 0..7 for both channels: 3 steps in subband 0 of
    // channel 1 only, 9 steps (value 3) in subband 7 of channel 0 only.
    frame.put(0, 4).put(1, 4).put(0, 4).put(0, 4);
    for (int s = 2; s < 7; ++s) frame.put(0, 3).put(0, 3);
    frame.put(3, 3).put(0, 3);
    frame.put(2, 2).put(2, 2);  // scfsi: channel 1 subband 0, channel 0 subband 7
    frame.put(3, 6).put(6, 6);  // their indices
    // The bound of 16 lies above the limit of 8, so the per-channel fields must stop at the limit.
    // They take 52 bits, and with header, selections and indices the side information ends at bit
    // 100. Reading on to the bound would move this position.
    const int sideBits = frame.bitCount();
    frame.put(5, 5);      // subband 0, channel 1: digits 2, 1, 0
    frame.put(1023, 10);  // subband 7, channel 0: digits 6, 5, 3
    startFrame(frame.bytes(64));
    const FrameLayout& layout = state.decode.frame.layout;
    ASSERT_EQ(layout.subbandLimit, 8);
    ASSERT_EQ(layout.jointBound, 16);

    // Nonzero filler in the whole buffer, so the zeros expected from subband 8 upwards can only
    // come from an actual write.
    for (int c = 0; c < 2; ++c) {
        for (int j = 0; j < 3; ++j) {
            for (int s = 0; s < 32; ++s) state.synthesis.subbands.values[c][j][s] = 9.0f;
        }
    }
    readLayer2Allocation(state);
    readLayer2ScaleFactors(state);
    ASSERT_EQ(bitPosition(), sideBits);
    readLayer2Samples(state);
    // Only the two allocated channel and subband pairs have code words, 5 + 10 bits, and the lower
    // subband comes first.
    EXPECT_EQ(bitPosition(), sideBits + 15);
    const Layer12State& layer = state.decode.layer12;
    EXPECT_EQ(layer.sampleCodes[1][0][0], 2);
    EXPECT_EQ(layer.sampleCodes[1][1][0], 1);
    EXPECT_EQ(layer.sampleCodes[1][2][0], 0);
    EXPECT_EQ(layer.sampleCodes[0][0][7], 6);
    EXPECT_EQ(layer.sampleCodes[0][1][7], 5);
    EXPECT_EQ(layer.sampleCodes[0][2][7], 3);
    dequantiseLayer2(state);
    scaleLayer2(state, 0);
    const auto& out = state.synthesis.subbands.values;
    EXPECT_FLOAT_EQ(out[1][0][0], 2.0f / 3);
    EXPECT_EQ(out[1][1][0], 0.0f);
    EXPECT_FLOAT_EQ(out[1][2][0], -2.0f / 3);
    // Digit 6 of 9 steps is (12 - 8) / 9 = 4/9, and index 6 scales it by 0.5.
    EXPECT_FLOAT_EQ(out[0][0][7], 0.5f * 4.0f / 9);
    EXPECT_FLOAT_EQ(out[0][2][7], 0.5f * -2.0f / 9);
    for (int c = 0; c < 2; ++c) {
        for (int j = 0; j < 3; ++j) {
            for (int s = 8; s < 32; ++s) EXPECT_EQ(out[c][j][s], 0.0f) << c << " " << j << " " << s;
        }
    }
}

TEST_F(Layer2Test, JointSubbandsShareAllocationAndCodesButScaleByChannel)
{
    test::BitWriter frame;
    frame.put(0xFFFD, 16).put(0x80, 8).put(0x50, 8);  // 44.1 kHz, 128 kbit/s, joint, bound 8: table 0
    // The eight subbands below the bound have two allocation fields each, and the subbands from 8
    // to 26 have one. The width of a field falls from 4 to 3 to 2 bits as the subband number
    // rises, so the loops must follow the rows of table 0.
    for (int s = 0; s < 8; ++s) frame.put(0, 4).put(0, 4);
    frame.put(2, 4);  // subband 8: one allocation, 5 steps
    for (int s = 9; s < 11; ++s) frame.put(0, 4);
    for (int s = 11; s < 23; ++s) frame.put(0, 3);
    for (int s = 23; s < 27; ++s) frame.put(0, 2);
    frame.put(2, 2).put(2, 2);  // scfsi of both channels
    frame.put(3, 6).put(9, 6);  // indices: 1.0 and 0.25
    const int sideBits = frame.bitCount();
    frame.put(124, 7);  // one code for both: digits 4, 4, 4
    startFrame(frame.bytes(64));
    ASSERT_EQ(state.decode.frame.layout.jointBound, 8);
    ASSERT_EQ(state.decode.frame.layout.subbandLimit, 27);

    readLayer2Allocation(state);
    EXPECT_EQ(state.decode.layer12.allocation[1][8], 2);
    readLayer2ScaleFactors(state);
    ASSERT_EQ(bitPosition(), sideBits);
    readLayer2Samples(state);
    EXPECT_EQ(bitPosition(), sideBits + 7);
    dequantiseLayer2(state);
    // Selection 2 gave the same index to all three parts, so part 1 must give what part 0 would.
    // Digit 4 of 5 steps is 0.8, which channel 0 keeps and channel 1 scales to 0.2.
    scaleLayer2(state, 1);
    for (int j = 0; j < 3; ++j) {
        EXPECT_FLOAT_EQ(state.synthesis.subbands.values[0][j][8], 0.8f);
        EXPECT_FLOAT_EQ(state.synthesis.subbands.values[1][j][8], 0.2f);
    }
}

TEST_F(Layer2Test, SubbandsAboveALowerLimitAreSilent)
{
    // A frame with table 1 (30 subbands) leaves values in 27..29; the next, with table 0, clears them.
    FrameLayout& layout = state.decode.frame.layout;
    layout.channels = 2;
    layout.subbandLimit = 30;
    layout.jointBound = 30;
    layout.allocTable = &layer2AllocTables[1];
    Layer12State& layer = state.decode.layer12;
    for (int c = 0; c < 2; ++c) {
        for (int s = 27; s < 30; ++s) {
            layer.allocation[c][s] = 1;
            layer.scaleIndex[c][0][s] = 3;
            for (int j = 0; j < 3; ++j) layer.sampleCodes[c][j][s] = 2;
        }
    }
    dequantiseLayer2(state);
    scaleLayer2(state, 0);
    // Makes sure that the upper subbands really hold sound before the limit drops; otherwise the
    // zeros checked below would prove nothing.
    ASSERT_FLOAT_EQ(state.synthesis.subbands.values[1][2][29], 2.0f / 3);

    // Only the layout changes. The allocations, indices and codes of subbands 27 to 29 keep their
    // old nonzero values, so the silence has to follow from the new limit and not from an
    // allocation of 0.
    layout.subbandLimit = 27;
    layout.jointBound = 27;
    layout.allocTable = &layer2AllocTables[0];
    dequantiseLayer2(state);
    scaleLayer2(state, 0);
    for (int c = 0; c < 2; ++c) {
        for (int j = 0; j < 3; ++j) {
            for (int s = 27; s < 32; ++s) EXPECT_EQ(state.synthesis.subbands.values[c][j][s], 0.0f);
        }
    }
}

TEST_F(Layer2Test, MonoFrameLeavesChannel1Alone)
{
    test::BitWriter frame;
    frame.put(0xFFFD, 16).put(0x24, 8).put(0xC0, 8);  // table 2, mono
    frame.put(1, 4);                                  // subband 0: 3 steps
    frame.put(0, 4);
    for (int s = 2; s < 8; ++s) frame.put(0, 3);
    frame.put(0, 2).put(3, 6).put(3, 6).put(3, 6);
    // Word 26 unpacks to the digits 2, 2, 2, and index 3 scales by 1.0, so the three samples come
    // out as 2/3.
    frame.put(26, 5);
    startFrame(frame.bytes(64));
    Layer12State& layer = state.decode.layer12;
    // Channel 1 gets markers after startFrame, so that call cannot wipe them. They cover
    // allocation, selection, codes and output, so a stray stereo write in the reading or
    // dequantising steps shows up.
    std::memset(layer.allocation[1], 5, 32);
    std::memset(layer.scfsi[1], 1, 32);
    for (int j = 0; j < 3; ++j) {
        for (int s = 0; s < 32; ++s) {
            layer.sampleCodes[1][j][s] = 77;
            state.synthesis.subbands.values[1][j][s] = 3.0f;
        }
    }
    readLayer2Allocation(state);
    readLayer2ScaleFactors(state);
    readLayer2Samples(state);
    dequantiseLayer2(state);
    scaleLayer2(state, 0);
    for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(state.synthesis.subbands.values[0][j][0], 2.0f / 3);
    for (int s = 0; s < 32; ++s) {
        EXPECT_EQ(layer.allocation[1][s], 5);
        EXPECT_EQ(layer.scfsi[1][s], 1);
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(layer.sampleCodes[1][j][s], 77);
            EXPECT_EQ(state.synthesis.subbands.values[1][j][s], 3.0f);
        }
    }
}

}  // namespace
}  // namespace velophon
