// SPDX-License-Identifier: MIT
// Every form of the alias reduction against antialias, bit for bit, on random
// spectra of every granule kind.
#include "decode/layer3_antialias_vector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "decode/layer3_antialias.h"
#include "support/cpu_forms.h"

namespace velophon {
namespace {

// Feeds the same random spectrum to the plain function and to each form that can run on this
// processor, then compares the raw output bytes. The generator has a fixed seed, so a failing
// trial can be repeated, and the trials cycle through the five granule kinds.
TEST(AntialiasForms, MatchPlainFormBitForBit)
{
    const std::vector<CpuForm<AntialiasForm>> forms = test::runnableForms(antialiasForms());
    std::mt19937 rng(23);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    // Extreme values expose a different order of operations: two infinities in one butterfly can
    // give a NaN, and two lines of 3.0e38 can overflow.
    const float specials[] = {0.0f,    -0.0f,    std::numeric_limits<float>::infinity(),
                              3.0e38f, -3.0e38f, std::numeric_limits<float>::denorm_min()};
    for (int trial = 0; trial < 800; ++trial) {
        float in[576];
        for (float& line : in) {
            const uint32_t r = static_cast<uint32_t>(rng());
            line = r % 11 == 0 ? specials[r % 6] : normal(rng) * (r % 3 == 0 ? 1e-4f : 1e3f);
        }
        // long, start, stop, pure short, mixed short
        const uint32_t kind = trial % 5;
        GranuleInfo g;
        g.windowSwitching = kind == 0 ? 0 : 1;
        g.blockType = kind == 1 ? 1 : kind == 2 ? 3 : kind >= 3 ? 2 : 0;
        g.mixedBlock = kind == 4 ? 1 : 0;
        float plain[576];
        antialias(in, plain, g);
        for (const CpuForm<AntialiasForm>& form : forms) {
            float vector[576];
            form.form(in, vector, g);
            // Comparing bytes tells -0.0 from 0.0 and lets equal NaN patterns match, which ==
            // would not do.
            ASSERT_EQ(std::memcmp(plain, vector, sizeof plain), 0)
                << form.name << ", trial " << trial << ", kind " << kind;
        }
    }
}

}  // namespace
}  // namespace velophon
