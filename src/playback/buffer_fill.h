// SPDX-License-Identifier: MIT
// Filling one PCM area with framesPerBuffer units of decoded output.
#pragma once

#include <cstdint>

namespace velophon {

// The area is one output slot (slotLength bytes). 1 when the area holds all
// its units (or as many frames as fit, where a change of layer made the
// units longer: the next fill begins with the frame that did not fit), 0
// when the stream ended first (or no frame driver was chosen);
// valuesWritten of the PCM cursor tells how much was placed. Applies the
// echo per unit and appends the area to a running capture.
int32_t fillSlot(int16_t* area);

}  // namespace velophon
