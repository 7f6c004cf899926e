// SPDX-License-Identifier: MIT
// The two playback settings the frame drivers read: which channels are heard
// and whether output runs at full or half rate.
#pragma once

#include <atomic>
#include <cstdint>

namespace velophon {

// Read by the decoding thread before every block or granule; the host may
// change it at any time.
struct ChannelSelect {
    std::atomic<int32_t> monoOutput{0};       // output is a single channel
    std::atomic<int32_t> selectedChannel{2};  // 0 left, 1 right, 2 stereo, 3 mixed
};

struct RateMode {
    int32_t requestedRateMode = 0;  // last value given to SetRateMode
    int32_t rateMode = 0;           // effective: 0 full rate, other values half rate
};

}  // namespace velophon
