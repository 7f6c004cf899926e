// SPDX-License-Identifier: MIT
#include "decode/layer3_antialias.h"

#include <algorithm>
#include <cmath>

#include "decode/decoder_instance.h"
#include "decode/layer3_antialias_vector.h"

namespace velophon {

namespace {

// Smooths the boundaries between neighbouring subbands of a Layer III spectrum by rotating eight
// pairs of lines across each. The factors are built once, on first use, and shared by all channels
// and by the vector form. antialiasChannel takes the reordered spectrum, picks the plain or the
// vector form and writes a separate spectrum.
AntialiasCoefficients buildCoefficients()
{
    static const float c[8] = {-0.6f, -0.535f, -0.33f, -0.185f, -0.095f, -0.041f, -0.0142f, -0.0037f};
    AntialiasCoefficients k{};
    for (int i = 0; i < 8; ++i) {
        const double coefficient = c[i];
        const double root = std::sqrt(1.0 + coefficient * coefficient);
        k.cs[i] = static_cast<float>(1.0 / root);
        k.ca[i] = static_cast<float>(coefficient / root);
    }
    return k;
}

}  // namespace

const AntialiasCoefficients& antialiasCoefficients()
{
    // A local static is built when first asked for, so static initialisers in other files can call
    // this too.
    static const AntialiasCoefficients coefficients = buildCoefficients();
    return coefficients;
}

void antialias(const float in[576], float out[576], const GranuleInfo& granule)
{
    std::copy(in, in + 576, out);
    const bool shortGranule = isShortGranule(granule);
    if (shortGranule && granule.mixedBlock == 0) return;

    const AntialiasCoefficients& k = antialiasCoefficients();
    const int32_t boundaries = shortGranule ? 1 : 31;
    for (int32_t s = 0; s < boundaries; ++s) {
        for (int32_t i = 0; i < 8; ++i) {
            const double up = in[18 * s + 17 - i];
            const double down = in[18 * (s + 1) + i];
            const double cs = k.cs[i], ca = k.ca[i];
            out[18 * s + 17 - i] = static_cast<float>(up * cs - down * ca);
            out[18 * (s + 1) + i] = static_cast<float>(down * cs + up * ca);
        }
    }
}

void antialiasChannel(DecoderInstance& instance, int granule, int channel)
{
    Layer3State& layer3 = instance.decode.layer3;
    const AntialiasForm form = layer3.antialias.plainForm ? antialias : pickedAntialias();
    form(layer3.reorder.spectrum, layer3.antialias.spectrum, layer3.sideInfo.granules[channel][granule]);
}

}  // namespace velophon
