// The vector form of the inverse MDCT gives exactly the values of the plain
// form, on random spectra and on spectra with zero runs.
#include "decode/layer3_imdct_vector.h"

#include <gtest/gtest.h>

#include <cstring>

#include "decode/layer3_imdct.h"

namespace velophon {
namespace {

uint32_t nextRandom(uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

TEST(ImdctVector, MatchesPlainFormBitForBit)
{
    uint32_t seed = 99;
    for (int trial = 0; trial < 4000; ++trial) {
        const uint32_t blockType = trial % 4;
        float in[18];
        for (float& v : in) {
            const uint32_t r = nextRandom(seed);
            // a mix of zeros, signed zeros, small and large magnitudes
            switch (r % 6) {
                case 0:
                    v = 0.0f;
                    break;
                case 1:
                    v = -0.0f;
                    break;
                default:
                    v = (static_cast<float>(r % 200001) - 100000.0f) * (r % 3 == 0 ? 1e-6f : 1e-2f);
            }
        }
        if (trial % 50 == 0) {
            for (float& v : in) v = trial % 100 == 0 ? 0.0f : -0.0f;
        }
        float plain[36];
        float vector[36];
        imdct(in, plain, blockType);
        imdctVector(in, vector, blockType);
        ASSERT_EQ(std::memcmp(plain, vector, sizeof plain), 0)
            << "trial " << trial << " block type " << blockType;
    }
}

}  // namespace
}  // namespace velophon
