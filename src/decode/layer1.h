// SPDX-License-Identifier: MIT
// Layer I decoding: allocation, scale factors and, per time slot, the sample
// codes, their dequantisation and scaling into block 0 of the subband buffer.
#pragma once

#include <array>

namespace velophon {

struct DecoderInstance;

namespace detail {
constexpr std::array<float, 16> buildLayer1FactorTable()
{
    std::array<float, 16> table{};
    for (int a = 0; a < 16; ++a) table[a] = static_cast<float>(2.0 / ((1 << (a + 1)) - 1));
    return table;
}
}  // namespace detail

// 2 / (2^(a+1) - 1): the factor 2^nb / (2^nb - 1) for a code of nb = a + 1
// bits with the fraction's scale 2^-(nb-1) folded in.
inline constexpr std::array<float, 16> Layer1FactorTable = detail::buildLayer1FactorTable();

// A frame's steps in order, the last three once per time slot. The frame
// driver runs the first two, then the faster forms of the last three
// (layer1_frame_plan.h), which are checked against these plain ones: the
// samples read field by field through readBits, dequantised and scaled
// subband by subband.
void readLayer1Allocation(DecoderInstance& instance);
void readLayer1ScaleFactors(DecoderInstance& instance);
void readLayer1Samples(DecoderInstance& instance);
void dequantiseLayer1(DecoderInstance& instance);
void scaleLayer1(DecoderInstance& instance);

}  // namespace velophon
