// SPDX-License-Identifier: MIT
// Layer II sample reads by plan: once per frame, after the allocation, the
// reads of a granule are laid out as a list of steps (code width, grouping
// table, where the codes go), so the twelve granules' reads run down that
// list without going back to the allocation tables.
#pragma once

#include <array>
#include <cstdint>

namespace velophon {

struct DecoderInstance;

// How a step's three codes come out of the stream: one grouped word, or three
// codes of codeBits bits taken as one field of 3 x codeBits bits where that
// fits the widest field a read takes (32 bits), else as one of 2 x codeBits
// bits and one of codeBits (codes are at most 16 bits wide). The bits and
// word steps are those of three reads of codeBits bits.
enum class Layer2ReadKind : uint8_t { Grouped, OneField, TwoFields };

// One coded subband of one channel.
struct Layer2ReadStep {
    const std::array<uint8_t, 3>* digits = nullptr;  // Grouped: the degrouping table
    uint32_t codeMask = 0;  // Grouped: the table's index range; otherwise the low codeBits bits
    int32_t codeBits = 0;
    int16_t code = 0;  // block 0's code in sampleCodes seen flat: channel x 96 + subband
    Layer2ReadKind kind = Layer2ReadKind::TwoFields;
};

struct Layer2ReadPlan {
    // In stream order: subband by subband, channel 0 before channel 1.
    Layer2ReadStep steps[64];
    int32_t stepCount = 0;
    // Steps from here on are read for channel 0 and stored for both channels
    // (the subbands from the joint bound on).
    int32_t sharedFrom = 0;
    // Codes (block 0, flat as above) of subbands without allocation: set to 0
    // in all three blocks by the plan, for all the frame's granules.
    int16_t unallocated[64] = {};
    int32_t unallocatedCount = 0;
};

// Builds instance.decode.layer12.readPlan from the frame's layout and allocation
// and sets the codes of the subbands without allocation to 0.
void planLayer2Reads(DecoderInstance& instance);

// readLayer2Samples down the plan: the same codes, bits and word steps. The
// codes of subbands without allocation are not written again: they keep the
// plan's zeros, which readLayer2Samples would write, as long as nothing else
// writes the codes between the plan and the reads (the frame driver does not).
void readLayer2PlannedSamples(DecoderInstance& instance);

}  // namespace velophon
