// SPDX-License-Identifier: MIT
#include "synthesis/transform_coefficients.h"

#include <cmath>
#include <numbers>

namespace velophon {

int16_t transformCoefficient(int i, int k)
{
    // Reduce the angle n pi/64 to the first quadrant first, so that cos(n pi)
    // and cos(n pi / 2) come out exact and the truncation cannot fall a step short.
    int n = ((16 + i) * (2 * k + 1)) % 128;
    if (n > 64) n = 128 - n;
    double sign = 1.0;
    if (n > 32) {
        n = 64 - n;
        sign = -1.0;
    }
    double c = sign * 16384.0 * std::cos(n * std::numbers::pi / 64.0);
    return static_cast<int16_t>(std::trunc(c));
}

namespace {
TransformCoefficients buildTransformCoefficients()
{
    TransformCoefficients table{};
    for (int r = 0; r < 8; ++r) {
        for (int k = 0; k < 8; ++k) {
            table.t[r][k] = transformCoefficient(48 - 4 * r, k);
            table.u[r][k] = transformCoefficient(46 - 4 * r, k);
        }
    }
    for (int r = 0; r < 16; ++r) {
        for (int k = 0; k < 16; ++k) table.d[r][k] = transformCoefficient(47 - 2 * r, k);
    }
    return table;
}
}  // namespace

const TransformCoefficients& transformCoefficients()
{
    static const TransformCoefficients table = buildTransformCoefficients();
    return table;
}

}  // namespace velophon
