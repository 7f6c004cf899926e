// SPDX-License-Identifier: MIT
// Classifying a path before it is opened: a plain audio file, a system stream
// with audio, something else, or nothing that can be read.
#pragma once

#include <cstdint>

#include "system/input_file.h"

namespace lombrix {

struct ProbeResult {
    int32_t kind = -1;     // a LOMBRIX_PROBE_* value
    uint16_t pattern = 0;  // system stream: first two header bytes of its first audio frame, 0 if none
};

ProbeResult probeStream(const char* path);
// The same for a file already open (or bytes in memory).
ProbeResult probeStream(const InputFile& file);

}  // namespace lombrix
