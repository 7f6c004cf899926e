// SPDX-License-Identifier: MIT
// Layer II decoding: allocation, scale-factor selection and indices and, per
// granule, the sample codes (degrouped where three share a word), their
// dequantisation and scaling into blocks 0..2 of the subband buffer.
#pragma once

#include <array>
#include <cstdint>

namespace velophon {

struct DecoderInstance;

// Per quantisation class: digit width x, offset 2^(x-1), the factor C and C x D.
struct ClassConstant {
    uint32_t steps;
    int32_t digitBits;
    int32_t offset;
    float c;
    float cd;
};

namespace detail {
constexpr std::array<ClassConstant, 17> buildClassConstants()
{
    std::array<ClassConstant, 17> table{};
    const uint32_t groupedSteps[4] = {3, 5, 7, 9};
    const int32_t groupedBits[4] = {2, 3, 3, 4};
    for (int q = 0; q < 17; ++q) {
        const uint32_t n = q < 4 ? groupedSteps[q] : (1u << q) - 1;
        const int32_t x = q < 4 ? groupedBits[q] : q;
        const int32_t offset = 1 << (x - 1);
        // C = 2^x / N; C x D = (2^x - N + 1) / N, D being the offset's share of the step.
        table[q] = {n, x, offset, static_cast<float>(static_cast<double>(2 * offset) / n),
                    static_cast<float>(static_cast<double>(2 * offset - static_cast<int32_t>(n) + 1) / n)};
    }
    return table;
}

template <uint32_t N, int Size>
constexpr std::array<std::array<uint8_t, 3>, Size> buildGrouping()
{
    std::array<std::array<uint8_t, 3>, Size> table{};
    for (uint32_t w = 0; w < Size; ++w) {
        // Words from N^3 up are not used by valid streams; they decode as w - N^3.
        const uint32_t v = w % (N * N * N);
        table[w] = {static_cast<uint8_t>(v % N), static_cast<uint8_t>(v / N % N),
                    static_cast<uint8_t>(v / (N * N))};
    }
    return table;
}
}  // namespace detail

inline constexpr std::array<ClassConstant, 17> ClassConstants = detail::buildClassConstants();

// Three digits (blocks 0, 1, 2) for every code word of the 3-, 5- and 9-step quantisers.
struct GroupingTables {
    std::array<std::array<uint8_t, 3>, 32> steps3;
    std::array<std::array<uint8_t, 3>, 128> steps5;
    std::array<std::array<uint8_t, 3>, 1024> steps9;
};
inline constexpr GroupingTables GroupingTable = {
    detail::buildGrouping<3, 32>(), detail::buildGrouping<5, 128>(), detail::buildGrouping<9, 1024>()};

// A frame's steps in order, the last three once per granule g = 0..11 with
// scaleLayer2(g / 4). The frame driver runs the first two, then the faster
// forms of the last three (layer2_read_plan.h, layer2_dequantise_scale.h),
// which are checked against these plain ones: the samples read field by
// field through readBits, dequantised with the quotient divided out per
// subband, and scaled.
void readLayer2Allocation(DecoderInstance& instance);
void readLayer2ScaleFactors(DecoderInstance& instance);
void readLayer2Samples(DecoderInstance& instance);
void dequantiseLayer2(DecoderInstance& instance);
void scaleLayer2(DecoderInstance& instance, int32_t part);

}  // namespace velophon
