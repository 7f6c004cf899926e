// SPDX-License-Identifier: MIT
// Where the synthesis places PCM in the output area being filled.
#pragma once

#include <cstdint>

namespace velophon {

struct PcmCursor {
    int16_t* base = nullptr;    // first 16-bit value of the PCM area being filled
    int32_t valuesWritten = 0;  // 16-bit values placed there so far
};

}  // namespace velophon
