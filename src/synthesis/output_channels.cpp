// SPDX-License-Identifier: MIT
#include "synthesis/output_channels.h"

#include "decode/decoder_instance.h"
#include "synthesis/precise_synthesis.h"

namespace velophon {

ChannelPlan planChannels(DecoderInstance& instance, int32_t frameChannels)
{
    SynthesisState& synthesis = instance.synthesis;
    const bool monoOutput = synthesis.channelSelect.monoOutput.load(std::memory_order_relaxed) != 0;
    const int32_t selected = synthesis.channelSelect.selectedChannel.load(std::memory_order_relaxed);
    int32_t count = synthesis.outputChannels.count.load(std::memory_order_relaxed);
    if (count == 0) {
        count = frameChannels == 2 && !monoOutput ? 2 : 1;
        synthesis.outputChannels.count.store(count, std::memory_order_relaxed);
    }
    using Source = ChannelPlan::Source;
    if (frameChannels != 2) return {Source::Left, count == 2};
    if (!monoOutput)
        return count == 2 ? ChannelPlan{Source::Stereo, false} : ChannelPlan{Source::Mixed, false};
    const Source source = selected == 1 ? Source::Right : selected == 3 ? Source::Mixed : Source::Left;
    return {source, count == 2};
}

namespace {

// From the last value down, so that no value is overwritten before it is copied.
template <typename Value>
void spreadPairs(Value* values, int32_t samples)
{
    for (int32_t i = samples - 1; i >= 0; --i) {
        const Value value = values[i];
        values[2 * i] = value;
        values[2 * i + 1] = value;
    }
}

}  // namespace

void copyToBothChannels(DecoderInstance& instance, int16_t* at, int32_t samples)
{
    if (!preciseSynthesisOn(instance) || bytesPerValue(instance.synthesis.precise.format) == 2) {
        spreadPairs(at, samples);
        return;
    }
    // Value i of a 4-byte area lies at byte 4i from the cursor's base.
    int16_t* base = instance.synthesis.cursor.base;
    spreadPairs(reinterpret_cast<uint32_t*>(base) + (at - base), samples);
}

}  // namespace velophon
