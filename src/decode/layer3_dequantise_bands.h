// SPDX-License-Identifier: MIT
// Dequantisation band by band: the gain product of each scale-factor band
// (and short window) is formed once instead of once per line. The products
// are the same, in the same order, so the values equal dequantize's exactly.
#pragma once

#include <cstdint>

#include "decode/layer3_power_tables.h"
#include "decode/layer3_scale_factors.h"

namespace velophon {

void dequantizeByBand(float out[576], const int32_t quantized[576], const GranuleInfo& granule,
                      const ScaleFactors& factors, int32_t rateTable, const PowerTables& power);

}  // namespace velophon
