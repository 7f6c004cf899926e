// SPDX-License-Identifier: MIT
#include "decode/layer3_imdct_tables.h"

#include <cmath>

namespace velophon {

namespace {

constexpr double piOver72 = 0.043633231299858195;
constexpr double piOver36 = 0.08726646259971639;
constexpr double piOver24 = 0.1308996938995746;
constexpr double piOver12 = 0.2617993877991492;

// cos(k * pi / half) for any k, from the first quarter wave by
// cos(-x) = cos(x) and cos(pi - x) = -cos(x), so that the rows of the
// transforms mirror each other exactly (the vector forms sum only one row
// of each mirrored pair).
float cosineByStep(int k, int half, double step)
{
    k %= 2 * half;
    if (k > half) k = 2 * half - k;
    if (2 * k > half) return -static_cast<float>(std::cos((half - k) * step));
    return static_cast<float>(std::cos(k * step));
}

ImdctTables buildImdctTables()
{
    ImdctTables t{};

    for (int i = 0; i < 36; ++i) {
        for (int m = 0; m < 18; ++m)
            t.longCosine[i][m] = cosineByStep((2 * i + 19) * (2 * m + 1), 72, piOver72);
    }

    for (int i = 0; i < 12; ++i) {
        for (int m = 0; m < 6; ++m)
            t.shortCosine[i][m] = cosineByStep((2 * i + 7) * (2 * m + 1), 24, piOver24);
    }

    auto longSine = [](int i) { return static_cast<float>(std::sin(piOver36 * (i + 0.5))); };
    for (int i = 0; i < 36; ++i) t.window[0][i] = longSine(i);

    for (int i = 0; i < 18; ++i) t.window[1][i] = longSine(i);
    for (int i = 18; i < 24; ++i) t.window[1][i] = 1.0f;
    for (int i = 24; i < 30; ++i) t.window[1][i] = static_cast<float>(std::sin(piOver12 * (i - 17.5)));
    for (int i = 30; i < 36; ++i) t.window[1][i] = 0.0f;

    for (int i = 0; i < 12; ++i) t.window[2][i] = static_cast<float>(std::sin(piOver12 * (i + 0.5)));
    for (int i = 12; i < 36; ++i) t.window[2][i] = 0.0f;

    for (int i = 0; i < 6; ++i) t.window[3][i] = 0.0f;
    for (int i = 6; i < 12; ++i) t.window[3][i] = static_cast<float>(std::sin(piOver12 * (i - 5.5)));
    for (int i = 12; i < 18; ++i) t.window[3][i] = 1.0f;
    for (int i = 18; i < 36; ++i) t.window[3][i] = longSine(i);

    return t;
}

}  // namespace

const ImdctTables& imdctTables()
{
    static const ImdctTables tables = buildImdctTables();
    return tables;
}

}  // namespace velophon
