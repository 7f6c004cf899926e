// SPDX-License-Identifier: MIT
// Reordering: short bands regrouped so that each group of three values holds
// one frequency line of windows 0, 1 and 2.
#include "decode/layer3_reorder.h"

#include <gtest/gtest.h>

#include "decode/layer3_scale_factor_bands.h"

namespace velophon {
namespace {

float input[576];
float output[576];

// Every value is its own index, so a value found in output names the place it was taken from.
void fillInput()
{
    for (int i = 0; i < 576; ++i) input[i] = static_cast<float>(i);
}

GranuleInfo granuleOf(uint32_t windowSwitching, uint32_t blockType, uint32_t mixed)
{
    GranuleInfo g;
    g.windowSwitching = windowSwitching;
    g.blockType = blockType;
    g.mixedBlock = mixed;
    return g;
}

// Where line l of window w of a short granule stands before reordering.
int inputPositionOf(int32_t rate, int l, int w)
{
    const int32_t* bound = scaleFactorBands[rate].shortBound;
    // The search stops at the first bound above l, so l has to stay below the table's last bound.
    int b = 0;
    while (bound[b + 1] <= l) ++b;
    return 3 * bound[b] + w * (bound[b + 1] - bound[b]) + (l - bound[b]);
}

TEST(Reorder, GranulesWithoutShortBlocksAreCopied)
{
    fillInput();
    // The mixed flag is set with block types 3 and 0 to show that it starts no reordering without
    // block type 2.
    const GranuleInfo granules[] = {granuleOf(0, 0, 0), granuleOf(1, 1, 0), granuleOf(1, 3, 1),
                                    granuleOf(1, 0, 1)};
    for (const GranuleInfo& g : granules) {
        reorder(input, output, g, 0);
        for (int i = 0; i < 576; ++i) ASSERT_EQ(output[i], input[i]) << "block type " << g.blockType;
    }
}

TEST(Reorder, PureShortGranuleInterleavesTheWindowsLineByLine)
{
    fillInput();
    for (int32_t rate = 0; rate < 3; ++rate) {
        reorder(input, output, granuleOf(1, 2, 0), rate);
        EXPECT_EQ(output[0], 0.0f);
        EXPECT_EQ(output[1], 4.0f);  // band 0 is 4 lines wide at every rate
        EXPECT_EQ(output[2], 8.0f);
        for (int l = 0; l < 192; ++l) {
            for (int w = 0; w < 3; ++w) {
                ASSERT_EQ(output[3 * l + w], input[inputPositionOf(rate, l, w)])
                    << "rate " << rate << " line " << l << " window " << w;
            }
        }
    }
}

TEST(Reorder, MixedGranuleKeepsTheTwoLongSubbands)
{
    fillInput();
    for (int32_t rate = 0; rate < 3; ++rate) {
        reorder(input, output, granuleOf(1, 2, 1), rate);
        for (int i = 0; i < 36; ++i) ASSERT_EQ(output[i], input[i]) << "rate " << rate;
        for (int l = 12; l < 192; ++l) {
            for (int w = 0; w < 3; ++w) {
                ASSERT_EQ(output[3 * l + w], input[inputPositionOf(rate, l, w)])
                    << "rate " << rate << " line " << l << " window " << w;
            }
        }
    }
}

}  // namespace
}  // namespace velophon
