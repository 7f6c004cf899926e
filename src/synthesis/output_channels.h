// SPDX-License-Identifier: MIT
// The output's channel count and how each frame is fitted to it. The output
// keeps the channel count it was opened with for the whole stream: a
// two-channel frame into one output channel is mixed (as the selection
// "mixed" mixes), a one-channel frame into two goes to both, so a stream that
// changes its channel count inside plays on in the format it began with.
#pragma once

#include <atomic>
#include <cstdint>

namespace velophon {

struct DecoderInstance;

struct OutputChannels {
    // 1 or 2 as the output was opened (PreparePlayback and the output
    // rebuilds set it with the output format); 0 until then, when the first
    // frame decoded fixes it from its channels and the selection.
    std::atomic<int32_t> count{0};
};

// What is synthesised for one frame, and where it goes.
struct ChannelPlan {
    enum class Source : int32_t { Stereo, Left, Right, Mixed };
    Source source;
    // The one synthesised channel is copied to both output channels.
    bool toBoth;
};

// The plan for a frame of frameChannels channels (1 or 2) under the current
// selection, read afresh; fixes the output's count when it is still 0.
ChannelPlan planChannels(DecoderInstance& instance, int32_t frameChannels);

// Spreads `samples` one-channel values placed at `at` into pairs, in place:
// value i becomes values 2i and 2i + 1. Counts in the values of the output
// format (4-byte values in the precise synthesis's wide formats).
void copyToBothChannels(DecoderInstance& instance, int16_t* at, int32_t samples);

}  // namespace velophon
