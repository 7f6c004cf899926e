// SPDX-License-Identifier: MIT
#include "system/audio_frame_header.h"

#include "decode/stream_tables.h"

namespace lombrix {

using velophon::frameBytesFor;
using velophon::streamBitratesKbps;
using velophon::streamSampleRatesHz;
using velophon::versionBitsRow;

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
    const int row = versionBitsRow(versionCode);
    h.sampleRateHz = streamSampleRatesHz[row][rateIndex];
    const bool mpeg1 = h.version == MpegVersion::mpeg1;
    h.bitrateKbps = streamBitratesKbps[row][h.layer - 1][bitrateIndex];
    h.samplesPerFrame = h.layer == 1 ? 384 : (h.layer == 3 && !mpeg1) ? 576 : 1152;
    h.pattern = static_cast<uint16_t>((b[0] << 8) | b[1]);
    h.frameBytes = frameBytesFor(row, h.layer, h.bitrateKbps, h.sampleRateHz, h.padding);
    return true;
}

bool sameStream(const AudioFrameHeader& a, const AudioFrameHeader& b)
{
    return a.version == b.version && a.layer == b.layer && a.sampleRateHz == b.sampleRateHz;
}

}  // namespace lombrix
