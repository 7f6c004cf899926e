// SPDX-License-Identifier: MIT
// Every form of the regrouping of the hybrid output by time slot gives exactly
// the plain form's values, signs of zeros and NaNs included.
#include "synthesis/layer3_time_slots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "support/cpu_forms.h"

namespace velophon {
namespace {

TEST(TimeSlots, EveryFormMatchesPlainFormBitForBit)
{
    std::vector<CpuForm<TimeSlotsForm>> forms = test::runnableForms(timeSlotsForms());
    forms.push_back({"picked", 0, gatherTimeSlots});
    std::mt19937 rng(41);
    std::normal_distribution<float> value(0.0f, 0.5f);
    for (int trial = 0; trial < 50; ++trial) {
        float hybrid[576];
        for (int i = 0; i < 576; ++i) {
            const uint32_t pick = static_cast<uint32_t>(rng() % 10);
            hybrid[i] = pick == 0 ? 0.0f : pick == 1 ? -0.0f : pick == 2 ? std::nanf("") : value(rng);
        }
        float plain[layer3TimeSlots][32];
        gatherTimeSlotsPlain(hybrid, plain);
        for (const CpuForm<TimeSlotsForm>& form : forms) {
            float slots[layer3TimeSlots][32];
            std::memset(slots, 0x7f, sizeof slots);
            form.form(hybrid, slots);
            ASSERT_EQ(std::memcmp(plain, slots, sizeof plain), 0) << form.name << ", trial " << trial;
        }
    }
    // The sign rule itself: slot 1 of subband 1 is inverted, slot 1 of subband 0 and slot 0 of subband 1 are
    // not.
    float hybrid[576] = {};
    hybrid[18 * 1 + 1] = 0.25f;
    hybrid[18 * 0 + 1] = 0.5f;
    hybrid[18 * 1 + 0] = 0.75f;
    float slots[layer3TimeSlots][32];
    gatherTimeSlots(hybrid, slots);
    EXPECT_EQ(slots[1][1], -0.25f);
    EXPECT_EQ(slots[1][0], 0.5f);
    EXPECT_EQ(slots[0][1], 0.75f);
}

}  // namespace
}  // namespace velophon
