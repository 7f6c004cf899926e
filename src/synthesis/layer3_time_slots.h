// SPDX-License-Identifier: MIT
// The Layer III hybrid output of one channel regrouped by time slot for the
// synthesis: slot t of subband s goes to slots[t][s], with the odd time
// slots of odd subbands inverted in sign (frequency inversion). The plain
// form goes value by value; the vector form moves four-by-four tiles and
// gives exactly the same values (a sign change is exact).
#pragma once

#include <span>

#include "platform/cpu_level.h"

namespace velophon {

constexpr int layer3TimeSlots = 18;

// The forms: plain, and four-by-four tiles with SSE2 on x86-64.
using TimeSlotsForm = void (*)(const float hybrid[576], float slots[layer3TimeSlots][32]);
std::span<const CpuForm<TimeSlotsForm>> timeSlotsForms();
void gatherTimeSlotsPlain(const float hybrid[576], float slots[layer3TimeSlots][32]);
#if defined(__x86_64__)
void gatherTimeSlotsSse2(const float hybrid[576], float slots[layer3TimeSlots][32]);
#endif
// In the form picked at load.
void gatherTimeSlots(const float hybrid[576], float slots[layer3TimeSlots][32]);

}  // namespace velophon
