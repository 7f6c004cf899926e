// SPDX-License-Identifier: MIT
// The one line that tells the user about damage the library met in a stream.
#pragma once

#include <cstdint>
#include <string>

#include "velophon.h"

namespace velophon::player {

// "damaged data skipped at 0:12 (3 frames)", or with several places "... at
// 0:12 and 2 more places (7 frames)"; empty when the stream had no gap. `startMs` is
// where the library's frame count began (0, or the time a seek reached);
// `samplesPerFrame` and `sampleRateHz` turn frames into time.
std::string damageNotice(int64_t startMs, int32_t samplesPerFrame, int32_t sampleRateHz);
// The same for counts a decoder handle gave.
std::string damageNotice(const VelophonDamageReport& report, int64_t startMs, int32_t samplesPerFrame,
                         int32_t sampleRateHz);

}  // namespace velophon::player
