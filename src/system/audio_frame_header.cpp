#include "system/audio_frame_header.h"

namespace lombrix {

namespace {

// kbit/s by layer and bit-rate index 1..14 (index 0 is free format).
constexpr int32_t mpeg1Bitrates[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};
// The low-sampling-rate extensions: one row for Layer I, one shared by II and III.
constexpr int32_t lowRateBitrates[2][15] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
constexpr int32_t mpeg1Rates[3] = {44100, 48000, 32000};

}  // namespace

bool parseAudioFrameHeader(const uint8_t* b, AudioFrameHeader& h)
{
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
    const int versionCode = (b[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1
    const int layerCode = (b[1] >> 1) & 3;
    const int bitrateIndex = b[2] >> 4;
    const int rateIndex = (b[2] >> 2) & 3;
    if (versionCode == 1 || layerCode == 0 || bitrateIndex == 15 || rateIndex == 3) return false;

    h.version = versionCode == 3   ? MpegVersion::mpeg1
                : versionCode == 2 ? MpegVersion::mpeg2
                                   : MpegVersion::mpeg25;
    h.layer = 4 - layerCode;
    h.crcPresent = (b[1] & 1) == 0;
    h.padding = (b[2] >> 1) & 1;
    h.channels = (b[3] >> 6) == 3 ? 1 : 2;
    const int rateShift = h.version == MpegVersion::mpeg1 ? 0 : h.version == MpegVersion::mpeg2 ? 1 : 2;
    h.sampleRateHz = mpeg1Rates[rateIndex] >> rateShift;
    const bool mpeg1 = h.version == MpegVersion::mpeg1;
    h.bitrateKbps = mpeg1 ? mpeg1Bitrates[h.layer - 1][bitrateIndex]
                          : lowRateBitrates[h.layer == 1 ? 0 : 1][bitrateIndex];
    h.samplesPerFrame = h.layer == 1 ? 384 : (h.layer == 3 && !mpeg1) ? 576 : 1152;
    h.pattern = static_cast<uint16_t>((b[0] << 8) | b[1]);

    // Bytes per frame: samples / 8 bits, times the bit rate, over the rate; Layer I counts 4-byte slots.
    const int64_t bitsPerSecond = int64_t{h.bitrateKbps} * 1000;
    if (h.bitrateKbps == 0) {
        h.frameBytes = 0;
    } else if (h.layer == 1) {
        h.frameBytes = static_cast<int32_t>((12 * bitsPerSecond / h.sampleRateHz + h.padding) * 4);
    } else {
        h.frameBytes =
            static_cast<int32_t>(h.samplesPerFrame / 8 * bitsPerSecond / h.sampleRateHz + h.padding);
    }
    return true;
}

bool sameStream(const AudioFrameHeader& a, const AudioFrameHeader& b)
{
    return a.version == b.version && a.layer == b.layer && a.sampleRateHz == b.sampleRateHz;
}

}  // namespace lombrix
