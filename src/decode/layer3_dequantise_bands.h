// SPDX-License-Identifier: MIT
// Dequantisation band by band: the gain product of each scale-factor band
// (and short window) is formed once instead of once per line. The products
// are the same, in the same order, so the values equal dequantise's exactly.
#pragma once

#include <cstdint>
#include <span>

#include "decode/layer3_power_tables.h"
#include "decode/layer3_scale_factors.h"
#include "platform/cpu_level.h"

namespace velophon {

using DequantiseForm = void (*)(float out[576], const int32_t quantized[576], const GranuleInfo& granule,
                                const ScaleFactors& factors, int32_t rateTable, const PowerTables& power);
// The forms: the lines' powers times their gains one at a time (plain) or
// eight at a time (AVX2, on x86-64 only).
std::span<const CpuForm<DequantiseForm>> dequantiseByBandForms();

// In the form picked at load.
void dequantiseByBand(float out[576], const int32_t quantized[576], const GranuleInfo& granule,
                      const ScaleFactors& factors, int32_t rateTable, const PowerTables& power);

}  // namespace velophon
