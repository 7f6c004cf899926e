// SPDX-License-Identifier: MIT
#include "support/pcm_accuracy.h"

#include <algorithm>
#include <cstdlib>

namespace velophon::test {

// Sums the squared differences over the values both vectors have and derives RMS and PSNR from
// their mean.
PcmAccuracy comparePcm(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded)
{
    // Surplus values of the longer vector are ignored, so a length mismatch must be checked by the
    // caller.
    const size_t common = std::min(reference.size(), decoded.size());
    double squares = 0;
    PcmAccuracy accuracy;
    for (size_t i = 0; i < common; ++i) {
        const int32_t difference = static_cast<int32_t>(decoded[i]) - reference[i];
        // A difference can reach 65535, whose square overflows 32 bits, hence double.
        squares += static_cast<double>(difference) * difference;
        accuracy.largest = std::max(accuracy.largest, std::abs(difference));
    }
    const double mean = common ? squares / static_cast<double>(common) : 0;
    accuracy.rms = std::sqrt(mean);
    accuracy.psnr =
        mean > 0 ? 10 * std::log10(32767.0 * 32767.0 / mean) : std::numeric_limits<double>::infinity();
    return accuracy;
}

}  // namespace velophon::test
