// SPDX-License-Identifier: MIT
// Band-by-band dequantisation, in every form, gives exactly the values of the
// line-by-line form for every granule kind, rate and gain setting.
#include "decode/layer3_dequantise_bands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "decode/layer3_dequantise.h"
#include "support/cpu_forms.h"

namespace velophon {
namespace {

uint32_t nextRandom(uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

// The name of the first by-band form this process runs (or of the picked
// one) that does not give lineByLine's values, bit for bit; "" when all do.
std::string formDiffering(const float lineByLine[576], const int32_t quantized[576],
                          const GranuleInfo& granule, const ScaleFactors& factors, int32_t rateTable,
                          const PowerTables& power)
{
    std::vector<CpuForm<DequantiseForm>> forms = test::runnableForms(dequantiseByBandForms());
    forms.push_back({"picked", 0, dequantiseByBand});
    for (const CpuForm<DequantiseForm>& form : forms) {
        float byBand[576];
        form.form(byBand, quantized, granule, factors, rateTable, power);
        if (std::memcmp(lineByLine, byBand, sizeof byBand) != 0) return form.name;
    }
    return "";
}

TEST(DequantiseByBand, MatchesLineByLineFormBitForBit)
{
    PowerTables power;
    buildPowerTables(power);
    uint32_t seed = 2024;
    for (int trial = 0; trial < 600; ++trial) {
        GranuleInfo g;
        g.globalGain = nextRandom(seed) % 256;
        const uint32_t kind = trial % 4;  // long, start/stop, pure short, mixed short
        g.windowSwitching = kind == 0 ? 0 : 1;
        g.blockType = kind == 1 ? 1 + 2 * (nextRandom(seed) % 2) : kind >= 2 ? 2 : 0;
        g.mixedBlock = kind == 3 ? 1 : 0;
        for (uint32_t& gain : g.subblockGain) gain = nextRandom(seed) % 8;
        g.preflag = nextRandom(seed) % 2;
        g.scalefacScale = nextRandom(seed) % 2;

        ScaleFactors factors;
        for (int b = 0; b < 21; ++b) factors.longFactors[b] = static_cast<int32_t>(nextRandom(seed) % 16);
        for (auto& window : factors.shortFactors) {
            for (int b = 0; b < 12; ++b) window[b] = static_cast<int32_t>(nextRandom(seed) % 16);
        }
        int32_t quantized[576];
        for (int32_t& q : quantized) {
            const uint32_t r = nextRandom(seed);
            q = r % 4 == 0 ? static_cast<int32_t>(r % 16413) - 8206 : static_cast<int32_t>(r % 31) - 15;
        }

        const int32_t rate = trial % 3;
        float lineByLine[576];
        dequantise(lineByLine, quantized, g, factors, rate, power);
        ASSERT_EQ(formDiffering(lineByLine, quantized, g, factors, rate, power), "")
            << "trial " << trial << " kind " << kind << " rate " << rate;
    }
}

// The edges of the power table and the extremes of the quantised range (whose
// magnitude does not fit 32 bits) take the computed path in both forms.
TEST(DequantiseByBand, MatchesLineByLineAtTheTableEdgesAndExtremes)
{
    PowerTables power;
    buildPowerTables(power);
    const int32_t edges[] = {0,
                             1,
                             -1,
                             199,
                             -199,
                             200,
                             -200,
                             201,
                             -201,
                             8206,
                             -8206,
                             std::numeric_limits<int32_t>::max(),
                             std::numeric_limits<int32_t>::min()};
    for (uint32_t globalGain : {0u, 150u, 255u}) {
        GranuleInfo g;
        g.globalGain = globalGain;
        ScaleFactors factors;
        int32_t quantized[576];
        for (int i = 0; i < 576; ++i) quantized[i] = edges[i % (sizeof edges / sizeof edges[0])];
        float lineByLine[576];
        dequantise(lineByLine, quantized, g, factors, 0, power);
        ASSERT_EQ(formDiffering(lineByLine, quantized, g, factors, 0, power), "")
            << "global gain " << globalGain;
    }
}

// Scale factors and gain fields beyond what a stream carries (negative, past
// float's whole numbers, near the 32-bit limits; pre-emphasis and step
// fields above one bit): the exponents, formed in integers or in floating
// point, are those of the line-by-line form.
TEST(DequantiseByBand, MatchesLineByLineForFactorsAndFieldsOutOfTheStreamsRange)
{
    PowerTables power;
    buildPowerTables(power);
    const int32_t wide[] = {0,
                            1,
                            15,
                            -1,
                            -16,
                            4095,
                            (1 << 24) - 4,
                            (1 << 24) - 3,
                            (1 << 24) + 1,
                            -(1 << 24),
                            123456789,
                            std::numeric_limits<int32_t>::max(),
                            std::numeric_limits<int32_t>::min()};
    constexpr int wideCount = sizeof wide / sizeof wide[0];
    uint32_t seed = 5;
    for (int trial = 0; trial < 240; ++trial) {
        GranuleInfo g;
        g.globalGain = nextRandom(seed) % 256;
        const uint32_t kind = trial % 3;  // long, pure short, mixed short
        g.windowSwitching = kind == 0 ? 0 : 1;
        g.blockType = kind == 0 ? 0 : 2;
        g.mixedBlock = kind == 2 ? 1 : 0;
        for (uint32_t& gain : g.subblockGain)
            gain = nextRandom(seed) % 2 ? nextRandom(seed) % 8 : nextRandom(seed);
        g.preflag = (trial / 3) % 4 == 3 ? 2 : nextRandom(seed) % 2;
        g.scalefacScale = (trial / 3) % 5 == 4 ? 3 : nextRandom(seed) % 2;
        ScaleFactors factors;
        for (int b = 0; b < 21; ++b) factors.longFactors[b] = wide[nextRandom(seed) % wideCount];
        for (auto& window : factors.shortFactors) {
            for (int b = 0; b < 12; ++b) window[b] = wide[nextRandom(seed) % wideCount];
        }
        int32_t quantized[576];
        for (int32_t& q : quantized) q = static_cast<int32_t>(nextRandom(seed) % 61) - 30;
        float lineByLine[576];
        dequantise(lineByLine, quantized, g, factors, trial % 3, power);
        ASSERT_EQ(formDiffering(lineByLine, quantized, g, factors, trial % 3, power), "")
            << "trial " << trial;
    }
}

// Spectra ending in runs of zeros from any line, under gains from the
// smallest to the largest: the zero tail gives what the line-by-line form
// computes for it.
TEST(DequantiseByBand, MatchesLineByLineOnZeroTails)
{
    PowerTables power;
    buildPowerTables(power);
    uint32_t seed = 77;
    for (int32_t zeroFrom : {0, 1, 2, 35, 36, 100, 191, 418, 575, 576}) {
        for (uint32_t kind = 0; kind < 4; ++kind) {
            GranuleInfo g;
            g.globalGain = nextRandom(seed) % 2 ? 0 : 255;
            g.windowSwitching = kind == 0 ? 0 : 1;
            g.blockType = kind == 1 ? 3 : kind >= 2 ? 2 : 0;
            g.mixedBlock = kind == 3 ? 1 : 0;
            for (uint32_t& gain : g.subblockGain) gain = nextRandom(seed) % 8;
            g.preflag = nextRandom(seed) % 2;
            g.scalefacScale = nextRandom(seed) % 2;
            ScaleFactors factors;
            for (int b = 0; b < 21; ++b) factors.longFactors[b] = static_cast<int32_t>(nextRandom(seed) % 16);
            for (auto& window : factors.shortFactors) {
                for (int b = 0; b < 12; ++b) window[b] = static_cast<int32_t>(nextRandom(seed) % 16);
            }
            int32_t quantized[576];
            for (int i = 0; i < 576; ++i) {
                quantized[i] = i < zeroFrom ? static_cast<int32_t>(nextRandom(seed) % 31) - 15 : 0;
            }
            float lineByLine[576];
            dequantise(lineByLine, quantized, g, factors, 1, power);
            ASSERT_EQ(formDiffering(lineByLine, quantized, g, factors, 1, power), "")
                << "zeros from " << zeroFrom << ", kind " << kind;
        }
    }
}

}  // namespace
}  // namespace velophon
