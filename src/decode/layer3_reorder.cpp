// SPDX-License-Identifier: MIT
#include "decode/layer3_reorder.h"

#include <algorithm>

#include "decode/decoder_instance.h"
#include "decode/layer3_scale_factor_bands.h"

namespace velophon {

void reorder(const float in[576], float out[576], const GranuleInfo& granule, int32_t rateTable)
{
    const bool shortGranule = isShortGranule(granule);
    if (!shortGranule) {
        std::copy(in, in + 576, out);
        return;
    }
    std::fill(out, out + 576, 0.0f);

    int32_t firstBand = 0;
    const int32_t* bound = scaleFactorBands[rateTable].shortBound;
    // Short bands 0..2 of a mixed granule lie inside the copied long region, so the loop has to
    // start at band 3 or it would shuffle long lines.
    if (granule.mixedBlock == 1) {
        // The long bands below short band 3 stay in place.
        std::copy(in, in + 3 * bound[3], out);
        firstBand = 3;
    }
    for (int32_t band = firstBand; band <= 12; ++band) {
        const int32_t start = 3 * bound[band];
        const int32_t width = bound[band + 1] - bound[band];
        for (int32_t window = 0; window < 3; ++window) {
            for (int32_t f = 0; f < width; ++f) out[start + 3 * f + window] = in[start + window * width + f];
        }
    }
}

void reorderChannel(DecoderInstance& instance, int granule, int channel)
{
    const int32_t rate = instance.decode.frame.layout.rateTable;
    // A negative rate would index before the band tables. The reordered spectrum then keeps its
    // earlier contents.
    if (rate < 0) return;  // no band table: the granule path skips such frames
    Layer3State& layer3 = instance.decode.layer3;
    // Both channels share this one output buffer, so a channel's result must be used before the
    // next call overwrites it.
    reorder(layer3.stereo.spectrum[channel], layer3.reorder.spectrum,
            layer3.sideInfo.granules[channel][granule], rate);
}

}  // namespace velophon
