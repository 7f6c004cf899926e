// SPDX-License-Identifier: MIT
// The faster forms of the Layer III spectrum stages give exactly the values
// of the plain forms: the vector inverse MDCT on random spectra and spectra
// with zero runs, and both it and band-by-band dequantisation on whole
// conformance streams.
#include "decode/layer3_imdct_vector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/library_state.h"
#include "decode/layer3_hybrid.h"
#include "decode/layer3_imdct.h"
#include "support/decode_harness.h"
#include "support/library_reset.h"
#include "support/test_files.h"

namespace velophon {
namespace {

uint32_t nextRandom(uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

struct VectorForm {
    const char* name;
    ImdctForm form;
    bool available;
};

class ImdctVectorForms : public ::testing::TestWithParam<VectorForm> {};

TEST_P(ImdctVectorForms, MatchesPlainFormBitForBit)
{
    if (!GetParam().available)
        GTEST_SKIP() << "the processor does not run the " << GetParam().name << " form";
    const ImdctForm imdctVector = GetParam().form;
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

INSTANTIATE_TEST_SUITE_P(Forms, ImdctVectorForms,
                         ::testing::Values(VectorForm{"portable", imdctVector, true}
#if defined(__x86_64__)
                                           ,
                                           VectorForm{"avx2", imdctVectorAvx2, cpuRuns(cpuAvx2 | cpuFma)}
#endif
                                           ),
                         [](const auto& instance) { return std::string(instance.param.name); });

#if defined(__x86_64__)
// Whether the hybrid form of that name runs here.
bool hybridFormRuns(std::string_view name)
{
    for (const CpuForm<HybridForm>& form : hybridForms()) {
        if (name == form.name) return cpuRuns(form.needs);
    }
    return false;
}

// Two long subbands at once, with their overlap: each output and kept value
// exactly the plain transform's followed by the overlap addition, with the
// subbands' last lines in use anywhere and either of them all zero.
TEST(HybridLongPair, MatchesPlainTransformAndOverlapBitForBit)
{
    if (!hybridFormRuns("avx2")) GTEST_SKIP() << "the processor (or VELOPHON_CPU) runs no avx2 and fma";
    uint32_t seed = 5;
    const uint32_t longTypes[3] = {0, 1, 3};
    for (int trial = 0; trial < 3000; ++trial) {
        float in[2][18], kept[2][18];
        for (int n = 0; n < 2; ++n) {
            const int used = static_cast<int>(nextRandom(seed) % 19);  // 0: a subband of zeros
            for (int m = 0; m < 18; ++m) {
                const uint32_t r = nextRandom(seed);
                in[n][m] = m >= used
                               ? (r % 2 ? 0.0f : -0.0f)
                               : (static_cast<float>(r % 200001) - 100000.0f) * (r % 3 == 0 ? 1e-6f : 1e-2f);
                kept[n][m] = (static_cast<float>(nextRandom(seed) % 2001) - 1000.0f) * 1e-3f;
            }
        }
        const uint32_t types[2] = {longTypes[nextRandom(seed) % 3], longTypes[nextRandom(seed) % 3]};
        float plainOut[2][18], plainKept[2][18];
        for (int n = 0; n < 2; ++n) {
            float transformed[36];
            imdct(in[n], transformed, types[n]);
            for (int t = 0; t < 18; ++t) {
                plainOut[n][t] = transformed[t] + kept[n][t];
                plainKept[n][t] = transformed[18 + t];
            }
        }
        float pairOut[2][18];
        hybridLongPairAvx2(in[0], in[1], pairOut[0], pairOut[1], kept[0], kept[1], types[0], types[1]);
        ASSERT_EQ(std::memcmp(plainOut, pairOut, sizeof plainOut), 0) << "trial " << trial;
        ASSERT_EQ(std::memcmp(plainKept, kept, sizeof plainKept), 0) << "trial " << trial;
    }
}
// Four long subbands of one block type at once, with their overlap: each
// output and kept value exactly the plain transform's followed by the overlap
// addition, with each subband's last line in use anywhere (all zero too) and
// signed zeros among the kept values.
TEST(HybridLongQuad, MatchesPlainTransformAndOverlapBitForBit)
{
    if (!hybridFormRuns("avx512"))
        GTEST_SKIP() << "the processor (or VELOPHON_CPU) runs no avx512f and avx512vl";
    uint32_t seed = 23;
    const uint32_t longTypes[3] = {0, 1, 3};
    for (int trial = 0; trial < 3000; ++trial) {
        float in[4][18], kept[4][18];
        for (int n = 0; n < 4; ++n) {
            const int used = static_cast<int>(nextRandom(seed) % 19);  // 0: a subband of zeros
            for (int m = 0; m < 18; ++m) {
                const uint32_t r = nextRandom(seed);
                in[n][m] = m >= used
                               ? (r % 2 ? 0.0f : -0.0f)
                               : (static_cast<float>(r % 200001) - 100000.0f) * (r % 3 == 0 ? 1e-6f : 1e-2f);
                const uint32_t k = nextRandom(seed);
                kept[n][m] = k % 5 == 0 ? -0.0f : (static_cast<float>(k % 2001) - 1000.0f) * 1e-3f;
            }
        }
        const uint32_t type = longTypes[trial % 3];
        float plainOut[4][18], plainKept[4][18];
        for (int n = 0; n < 4; ++n) {
            float transformed[36];
            imdct(in[n], transformed, type);
            for (int t = 0; t < 18; ++t) {
                plainOut[n][t] = transformed[t] + kept[n][t];
                plainKept[n][t] = transformed[18 + t];
            }
        }
        float quadOut[4][18];
        hybridLongQuadAvx512(&in[0][0], &quadOut[0][0], &kept[0][0], type);
        ASSERT_EQ(std::memcmp(plainOut, quadOut, sizeof plainOut), 0) << "trial " << trial;
        ASSERT_EQ(std::memcmp(plainKept, kept, sizeof plainKept), 0) << "trial " << trial;
    }
}
// One short subband with its overlap: exactly the plain transform followed by
// the overlap addition, signed zeros included.
TEST(HybridShort, MatchesPlainTransformAndOverlapBitForBit)
{
    if (!hybridFormRuns("avx2")) GTEST_SKIP() << "the processor (or VELOPHON_CPU) runs no avx2 and fma";
    uint32_t seed = 17;
    for (int trial = 0; trial < 3000; ++trial) {
        float in[18], kept[18];
        const int used = static_cast<int>(nextRandom(seed) % 19);
        for (int m = 0; m < 18; ++m) {
            const uint32_t r = nextRandom(seed);
            in[m] = m >= used ? (r % 2 ? 0.0f : -0.0f)
                              : (static_cast<float>(r % 200001) - 100000.0f) * (r % 3 == 0 ? 1e-6f : 1e-2f);
            const uint32_t k = nextRandom(seed);
            kept[m] = k % 5 == 0 ? -0.0f : (static_cast<float>(k % 2001) - 1000.0f) * 1e-3f;
        }
        float transformed[36], plainOut[18], plainKept[18];
        imdct(in, transformed, 2);
        for (int t = 0; t < 18; ++t) {
            plainOut[t] = transformed[t] + kept[t];
            plainKept[t] = transformed[18 + t];
        }
        float out[18];
        hybridShortAvx2(in, out, kept);
        ASSERT_EQ(std::memcmp(plainOut, out, sizeof out), 0) << "trial " << trial;
        ASSERT_EQ(std::memcmp(plainKept, kept, sizeof kept), 0) << "trial " << trial;
    }
}
#endif

std::vector<int16_t> decodeWithForms(const std::vector<uint8_t>& bytes, bool plainForms)
{
    restoreLoadState();
    state.decode.layer3.dequant.lineByLine = plainForms;
    state.decode.layer3.hybrid.plainTransform = plainForms;
    state.decode.layer3.antialias.plainForm = plainForms;
    state.decode.layer3.stereo.plainForm = plainForms;
    test::DecodeOptions options;
    options.restoreLoad = false;  // keep the choice of forms
    std::vector<int16_t> pcm = test::decodeStream(bytes, options).pcm;
    restoreLoadState();
    return pcm;
}

// Streams with long, short and mixed blocks, one and two channels, mid/side
// and intensity stereo.
class SpectrumFormsOnStream : public ::testing::TestWithParam<const char*> {};

TEST_P(SpectrumFormsOnStream, FasterFormsDecodeTheSamePcm)
{
    const std::string path = test::conformanceDir() + "/reference/" + GetParam() + ".bit";
    if (!test::fileExists(path)) GTEST_SKIP() << "conformance stream absent: " << path;
    const std::vector<uint8_t> bytes = test::readFile(path);
    const std::vector<int16_t> faster = decodeWithForms(bytes, false);
    const std::vector<int16_t> plain = decodeWithForms(bytes, true);
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(faster.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(faster[i], plain[i]) << "value " << i;
}

INSTANTIATE_TEST_SUITE_P(Layer3Streams, SpectrumFormsOnStream,
                         ::testing::Values("l3-compl", "l3-si_block", "l3-he_mode", "l3-sin1k0db"),
                         [](const ::testing::TestParamInfo<const char*>& instance) {
                             std::string name = instance.param;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace velophon
