// SPDX-License-Identifier: MIT
#include "decode/layer2_read_plan.h"

#include "decode/decoder_instance.h"
#include "decode/layer2.h"
#include "input/bit_window.h"

namespace velophon {

namespace {

constexpr int32_t channelCodes = 3 * 32;  // sampleCodes[c] seen flat
constexpr int32_t blockCodes = 32;        // sampleCodes[c][j] seen flat

// The step for an allocation entry: the degrouping table readLayer2Samples
// takes for a grouped quantiser of `steps` steps, or the widest fields.
Layer2ReadStep stepFor(const AllocEntry& entry)
{
    Layer2ReadStep step;
    step.codeBits = entry.codeBits;
    if (entry.grouping == 1) {
        step.kind = Layer2ReadKind::Grouped;
        if (entry.steps == 3) {
            step.digits = GroupingTable.steps3.data();
            step.codeMask = 31;
        } else if (entry.steps == 5) {
            step.digits = GroupingTable.steps5.data();
            step.codeMask = 127;
        } else {
            step.digits = GroupingTable.steps9.data();
            step.codeMask = 1023;
        }
        return step;
    }
    // The allocation tables' codes are at most 16 bits wide, so two of them
    // always fit one read.
    const int32_t n = entry.codeBits;
    step.codeMask = (1u << n) - 1;
    step.kind = 3 * n <= 32 ? Layer2ReadKind::OneField : Layer2ReadKind::TwoFields;
    return step;
}

template <bool Shared>
inline void readStep(BitWindow& bits, const Layer2ReadStep& step, int32_t* codes)
{
    int32_t* first = codes + step.code;
    const int32_t n = step.codeBits;
    uint32_t values[3];
    switch (step.kind) {
        case Layer2ReadKind::Grouped: {
            const std::array<uint8_t, 3>& digits = step.digits[bits.read(n) & step.codeMask];
            values[0] = digits[0];
            values[1] = digits[1];
            values[2] = digits[2];
            break;
        }
        case Layer2ReadKind::OneField: {
            const uint32_t field = bits.read(3 * n);
            values[0] = field >> (2 * n);
            values[1] = field >> n & step.codeMask;
            values[2] = field & step.codeMask;
            break;
        }
        case Layer2ReadKind::TwoFields:
        default: {
            const uint32_t field = bits.read(2 * n);
            values[0] = field >> n;
            values[1] = field & step.codeMask;
            values[2] = bits.read(n);
            break;
        }
    }
    for (int j = 0; j < 3; ++j) first[j * blockCodes] = static_cast<int32_t>(values[j]);
    if constexpr (Shared) {
        for (int j = 0; j < 3; ++j) first[channelCodes + j * blockCodes] = static_cast<int32_t>(values[j]);
    }
}

}  // namespace

void planLayer2Reads(DecoderInstance& instance)
{
    const FrameLayout& layout = instance.decode.frame.layout;
    Layer12State& layer = instance.decode.layer12;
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
            Layer2ReadStep step = stepFor(layout.allocTable->rows[s].entries[a & 15]);
            step.code = static_cast<int16_t>(code);
            plan.steps[plan.stepCount++] = step;
        }
    }
    // A mono frame has no second channel to store into.
    plan.sharedFrom = sharedFrom >= 0 && layout.channels == 2 ? sharedFrom : plan.stepCount;
    // Nothing but the reads writes the codes during a frame, so these zeros
    // hold for all its granules.
    for (int32_t i = 0; i < plan.unallocatedCount; ++i) {
        int32_t* first = &layer.sampleCodes[0][0][0] + plan.unallocated[i];
        first[0] = first[blockCodes] = first[2 * blockCodes] = 0;
    }
}

void readLayer2PlannedSamples(DecoderInstance& instance)
{
    const Layer2ReadPlan& plan = instance.decode.layer12.readPlan;
    int32_t* codes = &instance.decode.layer12.sampleCodes[0][0][0];
    BitWindow bits(instance.input);
    int32_t i = 0;
    for (; i < plan.sharedFrom; ++i) readStep<false>(bits, plan.steps[i], codes);
    for (; i < plan.stepCount; ++i) readStep<true>(bits, plan.steps[i], codes);
    bits.release();
}

}  // namespace velophon
