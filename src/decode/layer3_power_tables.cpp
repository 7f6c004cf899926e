// SPDX-License-Identifier: MIT
#include "decode/layer3_power_tables.h"

#include <cmath>
#include <cstdlib>

namespace velophon {

void buildPowerTables(PowerTables& tables)
{
    tables.pow43[pow43Limit] = 0.0f;
    for (int32_t k = 1; k <= pow43Limit; ++k) {
        const float power = static_cast<float>(std::pow(static_cast<double>(k), 4.0 / 3.0));
        tables.pow43[pow43Limit + k] = power;
        // The power keeps the sign of k, so one pow call fills both halves: k = 8 puts 16 at index
        // 208 and -16 at index 192.
        tables.pow43[pow43Limit - k] = -power;
    }
    for (int32_t k = -pow2Limit; k <= pow2Limit; ++k) {
        tables.pow2[pow2Limit + k] = static_cast<float>(std::pow(2.0, k * 0.01));
    }
    // Lowered only after both tables are filled; the release store pairs with the acquire load in
    // ensurePowerTables.
    tables.powerTablesDue.store(false, std::memory_order_release);
}

double powerOfTwoBeyondTable(int32_t hundredths)
{
    return std::pow(2.0, hundredths * 0.01);
}

double signedPow43(const PowerTables& tables, int32_t value)
{
    // Both limits are inclusive: -200 reads index 0 and 200 reads index 400.
    if (value >= -pow43Limit && value <= pow43Limit) return tables.pow43[pow43Limit + value];
    // |v| in double: the magnitude of INT32_MIN does not fit an int32_t.
    const double power = std::pow(std::fabs(static_cast<double>(value)), 4.0 / 3.0);
    return value < 0 ? -power : power;
}

}  // namespace velophon
