// SPDX-License-Identifier: MIT
// The per-frame decode drivers: find the next frame, decode it and place its
// PCM at the cursor.
#pragma once

#include <cstdint>

namespace velophon {

struct DecoderInstance;

// 1 when a frame was handled (decoded, or recognised and skipped), 0 when no
// frame could be found or the input ran dry inside a frame.
using FrameDriver = int32_t (*)(DecoderInstance& instance);

int32_t decodeFrameFullRate(DecoderInstance& instance);
// Every second output of the synthesis, which is given only the subbands
// below a quarter of the sampling rate (the others as zero), so that no
// part of the upper band folds back into the output.
int32_t decodeFrameHalfRate(DecoderInstance& instance);

}  // namespace velophon
