#include "decode/layer2_read_plan.h"

#include "boundary/library_state.h"
#include "decode/layer2.h"
#include "input/bit_window.h"

namespace velophon {

namespace {

constexpr int32_t channelCodes = 3 * 32;  // sampleCodes[c] seen flat
constexpr int32_t blockCodes = 32;        // sampleCodes[c][j] seen flat

// The degrouping table readLayer2Samples takes for a quantiser of `steps` steps.
Layer2ReadStep groupedStep(uint32_t steps)
{
    Layer2ReadStep step;
    if (steps == 3) {
        step.digits = GroupingTable.steps3.data();
        step.wordMask = 31;
    } else if (steps == 5) {
        step.digits = GroupingTable.steps5.data();
        step.wordMask = 127;
    } else {
        step.digits = GroupingTable.steps9.data();
        step.wordMask = 1023;
    }
    return step;
}

template <bool Shared>
inline void readStep(BitWindow& bits, const Layer2ReadStep& step, int32_t* codes)
{
    int32_t* first = codes + step.code;
    int32_t values[3];
    if (step.digits != nullptr) {
        const std::array<uint8_t, 3>& digits = step.digits[bits.read(step.codeBits) & step.wordMask];
        values[0] = digits[0];
        values[1] = digits[1];
        values[2] = digits[2];
    } else {
        values[0] = static_cast<int32_t>(bits.read(step.codeBits));
        values[1] = static_cast<int32_t>(bits.read(step.codeBits));
        values[2] = static_cast<int32_t>(bits.read(step.codeBits));
    }
    for (int j = 0; j < 3; ++j) first[j * blockCodes] = values[j];
    if constexpr (Shared) {
        for (int j = 0; j < 3; ++j) first[channelCodes + j * blockCodes] = values[j];
    }
}

}  // namespace

void planLayer2Reads()
{
    const FrameLayout& layout = state.decode.frame.layout;
    Layer12State& layer = state.decode.layer12;
    Layer2ReadPlan& plan = layer.readPlan;
    plan.stepCount = 0;
    plan.unallocatedCount = 0;
    plan.sharedFrom = 0;
    if (layout.allocTable == nullptr) return;
    int32_t sharedFrom = -1;
    const int32_t limit = layout.subbandLimit < maxAllocSubbands ? layout.subbandLimit : maxAllocSubbands;
    for (int s = 0; s < limit; ++s) {
        const bool shared = s >= layout.jointBound;
        if (shared && sharedFrom < 0) sharedFrom = plan.stepCount;
        const int32_t readChannels = shared ? 1 : layout.channels;
        for (int c = 0; c < readChannels; ++c) {
            const int32_t code = c * channelCodes + s;
            const int32_t a = layer.allocation[c][s];
            if (a == 0) {
                plan.unallocated[plan.unallocatedCount++] = static_cast<int16_t>(code);
                // The copy into channel 1 beyond the bound copies these zeros too.
                if (shared && layout.channels == 2)
                    plan.unallocated[plan.unallocatedCount++] = static_cast<int16_t>(code + channelCodes);
                continue;
            }
            const AllocEntry& entry = layout.allocTable->rows[s].entries[a & 15];
            Layer2ReadStep step = entry.grouping == 1 ? groupedStep(entry.steps) : Layer2ReadStep{};
            step.codeBits = entry.codeBits;
            step.code = code;
            plan.steps[plan.stepCount++] = step;
        }
    }
    // A mono frame has no second channel to store into.
    plan.sharedFrom = sharedFrom >= 0 && layout.channels == 2 ? sharedFrom : plan.stepCount;
}

void readLayer2PlannedSamples()
{
    const Layer2ReadPlan& plan = state.decode.layer12.readPlan;
    int32_t* codes = &state.decode.layer12.sampleCodes[0][0][0];
    for (int32_t i = 0; i < plan.unallocatedCount; ++i) {
        int32_t* first = codes + plan.unallocated[i];
        first[0] = first[blockCodes] = first[2 * blockCodes] = 0;
    }
    BitWindow bits;
    int32_t i = 0;
    for (; i < plan.sharedFrom; ++i) readStep<false>(bits, plan.steps[i], codes);
    for (; i < plan.stepCount; ++i) readStep<true>(bits, plan.steps[i], codes);
    bits.release();
}

}  // namespace velophon
