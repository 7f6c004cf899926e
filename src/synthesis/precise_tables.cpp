// SPDX-License-Identifier: MIT
#include <cmath>

#include "synthesis/precise_window.h"

namespace velophon {

namespace {

PreciseTables buildPreciseTables()
{
    PreciseTables tables{};
    for (int i = 0; i < 512; ++i) tables.window[i] = static_cast<float>(preciseWindowUnits[i]) / 65536.0f;
    const double pi = 3.14159265358979323846;
    for (int r = 0; r < 32; ++r) {
        for (int k = 0; k < 16; ++k) {
            // The angle is computed in double and rounded once; r = 0, k = 1 gives cos(99 pi /
            // 64).
            const float c = static_cast<float>(std::cos((33 + r) * (2 * k + 1) * pi / 64));
            tables.rows[r][k] = c;
            tables.columns[k][r] = c;
        }
    }
    return tables;
}

}  // namespace

const PreciseTables& preciseTables()
{
    // Initialisation of a local static is thread-safe, so concurrent first callers wait for one
    // build and then share the same read-only tables.
    static const PreciseTables tables = buildPreciseTables();
    return tables;
}

}  // namespace velophon
