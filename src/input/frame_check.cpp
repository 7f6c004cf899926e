#include "input/frame_check.h"

namespace velophon {

namespace {

// kbit/s by layer 1..3 and bit-rate index 1..14 (0: free format), for MPEG-1
// and for the lower sampling rates (MPEG-2 and MPEG-2.5).
constexpr int32_t mpeg1Kbps[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};
constexpr int32_t lowRateKbps[3][15] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
constexpr int32_t mpeg1RatesHz[3] = {44100, 48000, 32000};

constexpr int32_t versionCode(uint32_t header) { return static_cast<int32_t>(header >> 19 & 3); }  // 3: MPEG-1
constexpr int32_t layerOf(uint32_t header) { return 4 - static_cast<int32_t>(header >> 17 & 3); }
constexpr int32_t bitrateIndexOf(uint32_t header) { return static_cast<int32_t>(header >> 12 & 15); }
constexpr int32_t rateIndexOf(uint32_t header) { return static_cast<int32_t>(header >> 10 & 3); }

}  // namespace

bool isFrameHeader(uint32_t header)
{
    return (header & 0xFFE00000u) == 0xFFE00000u && versionCode(header) != 1 && layerOf(header) <= 3 &&
           bitrateIndexOf(header) != 15 && rateIndexOf(header) != 3;
}

int32_t frameLengthOf(uint32_t header)
{
    if (!isFrameHeader(header) || bitrateIndexOf(header) == 0) return 0;
    const int32_t version = versionCode(header);
    const int32_t layer = layerOf(header);
    const bool mpeg1 = version == 3;
    const int32_t kbps = (mpeg1 ? mpeg1Kbps : lowRateKbps)[layer - 1][bitrateIndexOf(header)];
    // MPEG-2 halves the MPEG-1 rate of the same index, MPEG-2.5 quarters it.
    const int32_t rate = mpeg1RatesHz[rateIndexOf(header)] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int32_t padding = static_cast<int32_t>(header >> 9 & 1);
    // Layer I counts 4-byte slots of 12 x 32 samples; Layer III at the lower
    // rates has 576 samples a frame, the others 1152: bytes of samples / 8.
    if (layer == 1) return (12 * kbps * 1000 / rate + padding) * 4;
    const int32_t bytesPerKbps = layer == 3 && !mpeg1 ? 72 : 144;
    return bytesPerKbps * kbps * 1000 / rate + padding;
}

}  // namespace velophon
