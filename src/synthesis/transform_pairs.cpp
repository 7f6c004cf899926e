// SPDX-License-Identifier: MIT
#include "synthesis/transform_pairs.h"

#include "synthesis/transform_coefficients.h"

namespace velophon {

namespace {
TransformPairs buildTransformPairs()
{
    TransformPairs pairs{};
    for (int n = 0; n < 4; ++n) {
        for (int q = 0; q < 8; ++q) {
            for (int half = 0; half < 2; ++half) {
                pairs.t[n][q][half] = transformCoefficient(20 + 4 * q, 2 * n + half);
                pairs.u[n][q][half] = transformCoefficient(18 + 4 * q, 2 * n + half);
            }
        }
    }
    for (int n = 0; n < 8; ++n) {
        for (int m = 0; m < 16; ++m) {
            for (int half = 0; half < 2; ++half)
                pairs.d[n][m][half] = transformCoefficient(17 + 2 * m, 2 * n + half);
        }
    }
    return pairs;
}
}  // namespace

// Built during the library's static initialisation: transformCoefficient
// needs nothing but std::cos.
const TransformPairs transformPairs = buildTransformPairs();

}  // namespace velophon
