// SPDX-License-Identifier: MIT
// The scale-factor partitions of Layer III at the lower sampling rates: how
// many scale factors each of a granule's four partitions holds.
#pragma once

#include <cstdint>

namespace velophon {

// Block kinds, the second index of scaleFactorPartitions.
constexpr int32_t longBlockPartitions = 0;
constexpr int32_t shortBlockPartitions = 1;
constexpr int32_t mixedBlockPartitions = 2;

// By case (0..5, from scalefacCompress and the intensity-stereo right
// channel), block kind and partition.
extern const uint8_t scaleFactorPartitions[6][3][4];

}  // namespace velophon
