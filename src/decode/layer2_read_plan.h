// Layer II sample reads by plan: once per frame, after the allocation, the
// reads of a granule are laid out as a list of steps (code width, grouping
// table, where the codes go), so the twelve granules' reads run down that
// list without going back to the allocation tables.
#pragma once

#include <array>
#include <cstdint>

namespace velophon {

// One coded subband of one channel: three codes of codeBits bits, or one
// grouped word of codeBits bits whose three digits come from `digits`.
struct Layer2ReadStep {
    const std::array<uint8_t, 3>* digits = nullptr;  // nullptr: three separate codes
    uint32_t wordMask = 0;                           // the grouping table's index range
    int32_t codeBits = 0;
    int32_t code = 0;  // block 0's code in sampleCodes seen flat: channel x 96 + subband
};

struct Layer2ReadPlan {
    // In stream order: subband by subband, channel 0 before channel 1.
    Layer2ReadStep steps[64];
    int32_t stepCount = 0;
    // Steps from here on are read for channel 0 and stored for both channels
    // (the subbands from the joint bound on).
    int32_t sharedFrom = 0;
    // Codes (block 0, flat as above) of subbands without allocation: 0 in all
    // three blocks every granule.
    int16_t unallocated[64] = {};
    int32_t unallocatedCount = 0;
};

// Builds state.decode.layer12.readPlan from the frame's layout and allocation.
void planLayer2Reads();

// readLayer2Samples down the plan: the same codes, bits and word steps.
void readLayer2PlannedSamples();

}  // namespace velophon
