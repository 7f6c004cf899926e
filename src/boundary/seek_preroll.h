// SPDX-License-Identifier: MIT
// After a seek, the frames before the one reached are decoded again and
// their output dropped, so that the frame reached and every one after it
// come out exactly as in a continuous decode: a Layer III frame takes main
// data from the frames before it, and the overlap and the synthesis history
// carry the previous frame into the next.
#pragma once

#include <cstdint>

namespace velophon {

// StreamRequest saw a seek the system layer carried out.
void noteSeek(intptr_t request, intptr_t result);
// In RestartPlayback, with the feeder idle and the stream state reset: asks
// the system layer to move back for the seek noted, and decodes those frames
// into a scratch area.
void decodeSeekPreroll();

}  // namespace velophon
