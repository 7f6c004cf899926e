// SPDX-License-Identifier: MIT
// Classifying a path before it is opened: a plain audio file, a system stream
// with audio, something else, or nothing that can be read.
#pragma once

#include <cstdint>

namespace lombrix {

struct ProbeResult {
    int32_t kind = -1;     // a LOMBRIX_PROBE_* value
    uint16_t pattern = 0;  // system stream: first two header bytes of its first audio frame, 0 if none
};

ProbeResult probeStream(const char* path);

}  // namespace lombrix
