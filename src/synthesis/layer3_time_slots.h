// SPDX-License-Identifier: MIT
// The Layer III hybrid output of one channel regrouped by time slot for the
// synthesis: slot t of subband s goes to slots[t][s], with the odd time
// slots of odd subbands inverted in sign (frequency inversion). The plain
// form goes value by value; the vector form moves four-by-four tiles and
// gives exactly the same values (a sign change is exact).
#pragma once

namespace velophon {

constexpr int layer3TimeSlots = 18;

void gatherTimeSlotsPlain(const float hybrid[576], float slots[layer3TimeSlots][32]);
void gatherTimeSlots(const float hybrid[576], float slots[layer3TimeSlots][32]);

}  // namespace velophon
