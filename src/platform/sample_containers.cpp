// SPDX-License-Identifier: MIT
#include "platform/sample_containers.h"

#include <cstring>

namespace velophon::platform {

void widenTwentyFourBit(const uint8_t* in, size_t samples, TwentyFourBitContainer container, uint8_t* out)
{
    if (container == TwentyFourBitContainer::packed) {
        std::memcpy(out, in, samples * 3);
        return;
    }
    const bool high = container == TwentyFourBitContainer::high;
    for (size_t i = 0; i < samples; ++i, in += 3, out += 4) {
        // high: the three bytes above a zero byte; low: below the sign's byte.
        const uint8_t sign = (in[2] & 0x80) != 0 ? 0xFF : 0x00;
        out[0] = high ? 0 : in[0];
        out[1] = high ? in[0] : in[1];
        out[2] = high ? in[1] : in[2];
        out[3] = high ? in[2] : sign;
    }
}

}  // namespace velophon::platform
