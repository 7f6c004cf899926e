// Filling one PCM area with framesPerBuffer units of decoded output.
#pragma once

#include <cstdint>

namespace velophon {

// 1 when the area holds all its units, 0 when the stream ended first (or no
// frame driver was chosen); valuesWritten of the PCM cursor tells how much
// was placed. Applies the echo per unit and appends the area to a running
// capture.
int32_t fillSlot(int16_t* area);

}  // namespace velophon
