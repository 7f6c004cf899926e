// SPDX-License-Identifier: MIT
#include "decode/layer3_antialias_vector.h"

#include <algorithm>

#include "decode/layer3_antialias.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velophon {

#if defined(__x86_64__)

namespace {

// The coefficients in double, for the butterflies i = 0..3 and 4..7, and the
// same reversed for the lines below each boundary (which run downwards).
struct ButterflyFactors {
    alignas(32) double cs[8];
    alignas(32) double ca[8];
};

// Widens the factors already rounded to float instead of computing them afresh in double; more
// exact factors would give results that differ from antialias.
ButterflyFactors buildFactors()
{
    const AntialiasCoefficients& k = antialiasCoefficients();
    ButterflyFactors f{};
    for (int i = 0; i < 8; ++i) {
        f.cs[i] = k.cs[i];
        f.ca[i] = k.ca[i];
    }
    return f;
}

// Filled at load. This does not depend on the initialisation order of the files, since
// antialiasCoefficients builds its table on demand.
const ButterflyFactors factors = buildFactors();

}  // namespace

// Needs a processor with AVX2. Neither array has to be aligned, as the spectrum lines are read and
// written with unaligned loads and stores.
__attribute__((target("avx2"))) void antialiasAvx2(const float in[576], float out[576],
                                                   const GranuleInfo& granule)
{
    std::copy(in, in + 576, out);
    const bool shortGranule = isShortGranule(granule);
    if (shortGranule && granule.mixedBlock == 0) return;

    const __m256d cs0 = _mm256_load_pd(factors.cs), cs1 = _mm256_load_pd(factors.cs + 4);
    const __m256d ca0 = _mm256_load_pd(factors.ca), ca1 = _mm256_load_pd(factors.ca + 4);
    // Lane i of a reversed register is line 17 - i of the subband above.
    const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const int32_t boundaries = shortGranule ? 1 : 31;
    for (int32_t s = 0; s < boundaries; ++s) {
        // up[i] = in[18s + 17 - i], down[i] = in[18(s + 1) + i], i = 0..7;
        // every butterfly reads the unmodified input.
        const __m256 upLines = _mm256_permutevar8x32_ps(_mm256_loadu_ps(in + 18 * s + 10), reverse);
        const __m256 downLines = _mm256_loadu_ps(in + 18 * (s + 1));
        const __m256d up0 = _mm256_cvtps_pd(_mm256_castps256_ps128(upLines));
        const __m256d up1 = _mm256_cvtps_pd(_mm256_extractf128_ps(upLines, 1));
        const __m256d down0 = _mm256_cvtps_pd(_mm256_castps256_ps128(downLines));
        const __m256d down1 = _mm256_cvtps_pd(_mm256_extractf128_ps(downLines, 1));
        const __m128 newUp0 =
            _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_mul_pd(up0, cs0), _mm256_mul_pd(down0, ca0)));
        const __m128 newUp1 =
            _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_mul_pd(up1, cs1), _mm256_mul_pd(down1, ca1)));
        const __m128 newDown0 =
            _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(down0, cs0), _mm256_mul_pd(up0, ca0)));
        const __m128 newDown1 =
            _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(down1, cs1), _mm256_mul_pd(up1, ca1)));
        const __m256 newUp = _mm256_set_m128(newUp1, newUp0);
        _mm256_storeu_ps(out + 18 * s + 10, _mm256_permutevar8x32_ps(newUp, reverse));
        _mm256_storeu_ps(out + 18 * (s + 1), _mm256_set_m128(newDown1, newDown0));
    }
}

#endif

namespace {

constexpr CpuForm<AntialiasForm> forms[] = {
    {"plain", 0, antialias},
#if defined(__x86_64__)
    {"avx2", cpuAvx2, antialiasAvx2},
#endif
};

const AntialiasForm picked = pickCpuForm<AntialiasForm>(forms);

}  // namespace

// The span refers to a constant array of static lifetime, so callers may keep it.
std::span<const CpuForm<AntialiasForm>> antialiasForms()
{
    return forms;
}

AntialiasForm pickedAntialias()
{
    return picked;
}

}  // namespace velophon
