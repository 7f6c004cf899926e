// SPDX-License-Identifier: MIT
// The channel selection and rate mode as the exports set them.
#pragma once

#include <cstdint>

namespace velophon {

// 0 left only, 1 right only, 3 mixed, 2 and every other value stereo.
void applyChannelSelect(int32_t code);
// rateMode from requestedRateMode (-1 counts as 0) and the frame driver for it.
void selectFrameDriver();
// The output format the current header, selection and rate mode call for.
int32_t outputTwoChannels();
uint32_t outputRate();

}  // namespace velophon
