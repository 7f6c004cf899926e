// SPDX-License-Identifier: MIT
// The powers used by Layer III dequantisation: k^(4/3) for small quantised
// values and 2^(k/100) for the gain exponents, rebuilt for every opened stream.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

namespace velophon {

constexpr int32_t pow43Limit = 200;  // Pow43Table covers -200..200
constexpr int32_t pow2Limit = 2500;  // Pow2Table covers -2500..2500

struct PowerTables {
    float pow43[2 * pow43Limit + 1] = {};  // index k + 200
    float pow2[2 * pow2Limit + 1] = {};    // index k + 2500
    // Set at load and by every stream open (host thread); the decoding thread
    // rebuilds the tables before its next Huffman decode.
    std::atomic<bool> powerTablesDue{true};
};

// Fills both tables and clears powerTablesDue.
void buildPowerTables(PowerTables& tables);

// Builds the tables when they are due; called before every Huffman decode.
inline void ensurePowerTables(PowerTables& tables)
{
    if (tables.powerTablesDue.load(std::memory_order_acquire)) buildPowerTables(tables);
}

// The hundredths of a gain exponent formed in floating point, rounded to the
// nearest integer (the products are whole numbers already). Products far
// outside the table give 0 or infinity whatever their value, so they are held
// where the conversion to int32_t is defined.
inline int32_t exponentHundredths(double exponent)
{
    if (exponent > 1.0e6) exponent = 1.0e6;
    if (exponent < -1.0e6) exponent = -1.0e6;
    // Whole already (every caller's case): the conversion is exact. The
    // range is held, so only NaN could not convert; it takes lround's path.
    if (exponent == exponent) {
        const auto whole = static_cast<int32_t>(exponent);
        if (static_cast<double>(whole) == exponent) return whole;
    }
    return static_cast<int32_t>(std::lround(exponent));
}

// 2^(k/100) computed directly, not rounded to float.
double powerOfTwoBeyondTable(int32_t hundredths);

// 2^(k/100): from the table inside its range, computed directly outside it
// (and then, like every power computed on the way, not rounded to float).
inline double powerOfTwo(const PowerTables& tables, int32_t hundredths)
{
    if (hundredths >= -pow2Limit && hundredths <= pow2Limit) return tables.pow2[pow2Limit + hundredths];
    return powerOfTwoBeyondTable(hundredths);
}

// Signed |v|^(4/3): from the table for -200..200, computed directly outside.
// Returned in double because outside the table the power is not rounded to
// float before it is multiplied by the gain.
double signedPow43(const PowerTables& tables, int32_t value);

}  // namespace velophon
