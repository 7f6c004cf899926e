// SPDX-License-Identifier: MIT
#include "decode/scale_factor_table.h"

#include <cmath>

namespace velophon {

namespace {

std::array<float, 64> buildScaleFactorTable()
{
    std::array<float, 64> table{};
    // Three steps halve the value: index 0 gives 2.0, 3 gives 1.0, 6 gives 0.5. Index 63 is
    // outside this rule.
    for (int i = 0; i < 63; ++i) table[i] = static_cast<float>(2.0 * std::pow(2.0, -i / 3.0));
    table[63] = 1.0e-20f;
    return table;
}

}  // namespace

const std::array<float, 64> ScaleFactorTable = buildScaleFactorTable();

}  // namespace velophon
