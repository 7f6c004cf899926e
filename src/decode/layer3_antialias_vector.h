// SPDX-License-Identifier: MIT
// Layer III alias reduction with AVX2: the eight butterflies of a subband
// boundary at once, in double precision like antialias, with the same
// products, differences and roundings, so the values are exactly antialias's.
#pragma once

#include <span>

#include "decode/layer3_side_info.h"
#include "platform/cpu_level.h"

namespace velophon {

#if defined(__x86_64__)
void antialiasAvx2(const float in[576], float out[576], const GranuleInfo& granule);
#endif

// The forms: antialias, and antialiasAvx2 on x86-64.
using AntialiasForm = void (*)(const float in[576], float out[576], const GranuleInfo& granule);
std::span<const CpuForm<AntialiasForm>> antialiasForms();
// The form picked at load.
AntialiasForm pickedAntialias();

}  // namespace velophon
