// SPDX-License-Identifier: MIT
#include "decode/layer2.h"

#include "decode/decoder_instance.h"
#include "decode/scale_factor_table.h"
#include "input/bit_reader.h"

namespace velophon {

namespace {

// Decodes Layer II fields into three samples per subband at a time, held in blocks 0 to 2. The
// allocation is read first, and allocEntry later maps each value through the frame's table to a
// code width, a grouping flag and a quantiser class. Selection fields and scale indices follow
// once per frame; then each group of samples is read, dequantised into the subband buffer and
// scaled there in place. The steps share the layer12 arrays and must run in that order, since each
// relies on what the earlier ones stored.
const AllocEntry& allocEntry(const FrameLayout& layout, int32_t subband, int32_t allocation)
{
    return layout.allocTable->rows[subband].entries[allocation & 15];
}

// The three digits of a grouped code word.
const std::array<uint8_t, 3>& degroup(uint32_t steps, uint32_t word)
{
    // Three digits of 3, 5 or 9 steps have 27, 125 or 729 combinations, which need 5, 7 or 10
    // bits; the masks keep the index to that many bits. A step count other than 3 or 5 lands in
    // the 9-step table, so this is meant for grouped entries only.
    if (steps == 3) return GroupingTable.steps3[word & 31];
    if (steps == 5) return GroupingTable.steps5[word & 127];
    return GroupingTable.steps9[word & 1023];
}

// Subbands that carry fields: the table's limit, which no layout exceeds.
int32_t codedSubbands(const FrameLayout& layout)
{
    // Without a table the limit is 0: the read loops consume nothing, the null pointer is not
    // followed, and dequantiseLayer2 writes zeros to all 32 subbands.
    if (layout.allocTable == nullptr) return 0;
    return layout.subbandLimit < maxAllocSubbands ? layout.subbandLimit : maxAllocSubbands;
}

}  // namespace

void readLayer2Allocation(DecoderInstance& instance)
{
    const FrameLayout& layout = instance.decode.frame.layout;
    Layer12State& layer = instance.decode.layer12;
    const int32_t limit = codedSubbands(layout);
    // A bound above the limit (tables 2 and 3) codes every subband per channel.
    const int32_t bound = layout.jointBound < limit ? layout.jointBound : limit;
    for (int s = 0; s < bound; ++s) {
        const int32_t width = layout.allocTable->rows[s].fieldBits;
        for (int c = 0; c < layout.channels; ++c)
            layer.allocation[c][s] = static_cast<uint8_t>(readBits(instance.input, width));
    }
    // One field sets the allocation of both channels, so later loops can look up either channel
    // without testing the bound.
    for (int s = bound; s < limit; ++s) {
        const auto a = static_cast<uint8_t>(readBits(instance.input, layout.allocTable->rows[s].fieldBits));
        layer.allocation[0][s] = a;
        layer.allocation[1][s] = a;
    }
}

void readLayer2ScaleFactors(DecoderInstance& instance)
{
    const FrameLayout& layout = instance.decode.frame.layout;
    Layer12State& layer = instance.decode.layer12;
    const int32_t limit = codedSubbands(layout);
    // All selection fields of the frame come before all indices.
    for (int s = 0; s < limit; ++s) {
        for (int c = 0; c < layout.channels; ++c) {
            // Where there is no allocation the old scfsi value stays behind; the second loop skips
            // such a subband before looking at it.
            if (layer.allocation[c][s] != 0)
                layer.scfsi[c][s] = static_cast<uint8_t>(readBits(instance.input, 2));
        }
    }
    for (int s = 0; s < limit; ++s) {
        for (int c = 0; c < layout.channels; ++c) {
            uint8_t* parts[3] = {&layer.scaleIndex[c][0][s], &layer.scaleIndex[c][1][s],
                                 &layer.scaleIndex[c][2][s]};
            if (layer.allocation[c][s] == 0) {
                *parts[0] = *parts[1] = *parts[2] = 63;
                continue;
            }
            // The selection tells which of the three parts share an index, so a subband takes 6,
            // 12 or 18 bits. With selection 1 and the indices 20 and 24 in the stream, the parts
            // become 20, 20 and 24; with selection 3 they become 20, 24 and 24.
            switch (layer.scfsi[c][s] & 3) {
                case 0:
                    *parts[0] = static_cast<uint8_t>(readBits(instance.input, 6));
                    *parts[1] = static_cast<uint8_t>(readBits(instance.input, 6));
                    *parts[2] = static_cast<uint8_t>(readBits(instance.input, 6));
                    break;
                case 1:
                    *parts[0] = *parts[1] = static_cast<uint8_t>(readBits(instance.input, 6));
                    *parts[2] = static_cast<uint8_t>(readBits(instance.input, 6));
                    break;
                case 2:
                    *parts[0] = *parts[1] = *parts[2] = static_cast<uint8_t>(readBits(instance.input, 6));
                    break;
                default:
                    *parts[0] = static_cast<uint8_t>(readBits(instance.input, 6));
                    *parts[1] = *parts[2] = static_cast<uint8_t>(readBits(instance.input, 6));
                    break;
            }
        }
    }
}

void readLayer2Samples(DecoderInstance& instance)
{
    const FrameLayout& layout = instance.decode.frame.layout;
    Layer12State& layer = instance.decode.layer12;
    const int32_t limit = codedSubbands(layout);
    for (int s = 0; s < limit; ++s) {
        // From the bound on only channel 0's codes are in the stream.
        const int32_t readChannels = s < layout.jointBound ? layout.channels : 1;
        for (int c = 0; c < readChannels; ++c) {
            const int32_t a = layer.allocation[c][s];
            int32_t* codes[3] = {&layer.sampleCodes[c][0][s], &layer.sampleCodes[c][1][s],
                                 &layer.sampleCodes[c][2][s]};
            if (a == 0) {
                *codes[0] = *codes[1] = *codes[2] = 0;
                continue;
            }
            const AllocEntry& entry = allocEntry(layout, s, a);
            // A grouped entry spends one code word on all three samples; otherwise each sample has
            // its own field of codeBits.
            if (entry.grouping == 1) {
                const std::array<uint8_t, 3>& digits =
                    degroup(entry.steps, readBits(instance.input, entry.codeBits));
                for (int j = 0; j < 3; ++j) *codes[j] = digits[j];
            } else {
                for (int j = 0; j < 3; ++j)
                    *codes[j] = static_cast<int32_t>(readBits(instance.input, entry.codeBits));
            }
        }
    }
    // Gives channel 1 the shared codes, which it then scales by its own indices. A bound at or
    // above the limit leaves the loop empty.
    if (layout.channels == 2) {
        for (int s = layout.jointBound; s < limit; ++s) {
            for (int j = 0; j < 3; ++j) layer.sampleCodes[1][j][s] = layer.sampleCodes[0][j][s];
        }
    }
}

void dequantiseLayer2(DecoderInstance& instance)
{
    const FrameLayout& layout = instance.decode.frame.layout;
    const Layer12State& layer = instance.decode.layer12;
    SubbandBuffer& out = instance.synthesis.subbands;
    const int32_t limit = codedSubbands(layout);
    for (int c = 0; c < layout.channels; ++c) {
        for (int s = 0; s < limit; ++s) {
            const int32_t a = layer.allocation[c][s];
            if (a == 0) {
                for (int j = 0; j < 3; ++j) out.values[c][j][s] = 0.0f;
                continue;
            }
            // The value is (code - offset) x c / offset + cd. If offset is 2, c is 4/3 and cd is
            // 2/3, codes 0, 1 and 2 become -2/3, 0 and 2/3.
            const ClassConstant& q = ClassConstants[allocEntry(layout, s, a).quantClass];
            // 2^-(x-1) x C is exact in single precision.
            const double k = static_cast<double>(q.c) / static_cast<double>(q.offset);
            for (int j = 0; j < 3; ++j) {
                const double value = static_cast<double>(layer.sampleCodes[c][j][s] - q.offset);
                out.values[c][j][s] = static_cast<float>(value * k + static_cast<double>(q.cd));
            }
        }
        // The buffer still holds the previous group's values, so subbands above the limit must be
        // cleared each time.
        for (int s = limit; s < 32; ++s) {
            for (int j = 0; j < 3; ++j) out.values[c][j][s] = 0.0f;
        }
    }
}

void scaleLayer2(DecoderInstance& instance, int32_t part)
{
    const FrameLayout& layout = instance.decode.frame.layout;
    const Layer12State& layer = instance.decode.layer12;
    SubbandBuffer& out = instance.synthesis.subbands;
    const int32_t limit = codedSubbands(layout);
    // Any other part would index outside scaleIndex; the call then returns with the buffer left
    // unscaled.
    if (part < 0 || part > 2) return;
    for (int c = 0; c < layout.channels; ++c) {
        for (int s = 0; s < limit; ++s) {
            // In Layer II a part covers 12 of a subband's 36 samples, so four groups of three in a
            // row use the same part.
            const double factor = ScaleFactorTable[layer.scaleIndex[c][part][s] & 63];
            for (int j = 0; j < 3; ++j) {
                out.values[c][j][s] = static_cast<float>(static_cast<double>(out.values[c][j][s]) * factor);
            }
        }
    }
}

}  // namespace velophon
