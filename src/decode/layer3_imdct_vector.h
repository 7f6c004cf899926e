// The inverse MDCT in vector form: the same double-precision sums in the same
// order as imdct, computed for all outputs at once so that the compiler can
// run the outputs side by side, and a subband of zeros skipped (its output is
// +0 throughout in either form). Gives exactly imdct's values.
#pragma once

#include <cstdint>

namespace velophon {

void imdctVector(const float in[18], float out[36], uint32_t blockType);

}  // namespace velophon
