#include "input/frame_check.h"

#include "decode/frame_header.h"

namespace velophon {

namespace {

constexpr int32_t sampleRatesHz[3] = {44100, 48000, 32000};

}  // namespace

int32_t frameLengthOf(uint32_t header)
{
    if ((header & 0xFFF80000u) != 0xFFF80000u) return 0;  // sync field and the MPEG-1 version
    const int32_t layer = 4 - static_cast<int32_t>(header >> 17 & 3);
    const int32_t bitrateIndex = static_cast<int32_t>(header >> 12 & 15);
    const int32_t rateIndex = static_cast<int32_t>(header >> 10 & 3);
    const int32_t padding = static_cast<int32_t>(header >> 9 & 1);
    if (layer > 3 || rateIndex == 3) return 0;
    const int32_t kbps = bitrateKbpsOf(layer, bitrateIndex);  // 0 for free format and the forbidden index
    if (kbps == 0) return 0;
    const int32_t rate = sampleRatesHz[rateIndex];
    // Layer I counts 4-byte slots of 32 samples' worth, the others bytes of 1152 samples / 8.
    if (layer == 1) return (12 * kbps * 1000 / rate + padding) * 4;
    return 144 * kbps * 1000 / rate + padding;
}

}  // namespace velophon
