// SPDX-License-Identifier: MIT
// Layer III alias reduction with AVX2: the eight butterflies of a subband
// boundary at once, in double precision like antialias, with the same
// products, differences and roundings, so the values are exactly antialias's.
#pragma once

#include "decode/layer3_side_info.h"

namespace velophon {

#if defined(__x86_64__)
// Only where __builtin_cpu_supports("avx2").
void antialiasAvx2(const float in[576], float out[576], const GranuleInfo& granule);
#endif

// antialiasAvx2 where the processor runs it, else antialias.
using AntialiasForm = void (*)(const float in[576], float out[576], const GranuleInfo& granule);
AntialiasForm fastestAntialias();

}  // namespace velophon
