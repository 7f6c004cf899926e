// SPDX-License-Identifier: MIT
// The Layer III path of the frame drivers: side information, main data,
// the two granules and their synthesis.
#pragma once

#include <cstdint>

namespace velophon {

struct DecoderInstance;

// Decodes the Layer III frame whose header was just read. Returns 1 when the
// frame was handled (decoded, or skipped for the reserved sampling rate) and
// 0 when the input ran dry during the side information. A frame whose main
// data begins before the bytes the reservoir holds gives its frame of output
// as granules without spectral values.
int32_t decodeLayer3Frame(DecoderInstance& instance, bool halfRate);

// Runs reordering, antialiasing and the hybrid filterbank of (channel,
// granule), inverts the odd time slots of odd subbands and hands the 18 time
// slots to the synthesis on history channel `channel`, the first at the
// cursor's base + valuesWritten and each next one blockStride values on. The
// output layout must be set; valuesWritten is not changed. At half rate the
// subbands above a quarter of the sampling rate reach the synthesis as zero.
void synthesiseGranule(DecoderInstance& instance, int channel, int granule, int32_t blockStride,
                       bool halfRate);

}  // namespace velophon
