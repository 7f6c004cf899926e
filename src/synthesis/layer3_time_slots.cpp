// SPDX-License-Identifier: MIT
#include "synthesis/layer3_time_slots.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace velophon {

void gatherTimeSlotsPlain(const float hybrid[576], float slots[layer3TimeSlots][32])
{
    for (int subband = 0; subband < 32; ++subband) {
        const float* lines = hybrid + layer3TimeSlots * subband;
        for (int slot = 0; slot < layer3TimeSlots; ++slot) {
            const bool inverted = (subband & 1) != 0 && (slot & 1) != 0;
            slots[slot][subband] = inverted ? -lines[slot] : lines[slot];
        }
    }
}

#if defined(__x86_64__)
void gatherTimeSlotsSse2(const float hybrid[576], float slots[layer3TimeSlots][32])
{
    // Tiles of four subbands (from an even one) by four slots; the last
    // tile starts at slot 14 and writes slots 14 and 15 a second time with
    // the same values. In a tile's odd rows the odd subbands change sign.
    static constexpr int tileFirstSlots[] = {0, 4, 8, 12, 14};
    const __m128 oddSubbands = _mm_castsi128_ps(_mm_setr_epi32(0, int(0x80000000u), 0, int(0x80000000u)));
    for (int subband = 0; subband < 32; subband += 4) {
        const float* lines = hybrid + layer3TimeSlots * subband;
        for (const int first : tileFirstSlots) {
            __m128 r0 = _mm_loadu_ps(lines + first);
            __m128 r1 = _mm_loadu_ps(lines + layer3TimeSlots + first);
            __m128 r2 = _mm_loadu_ps(lines + 2 * layer3TimeSlots + first);
            __m128 r3 = _mm_loadu_ps(lines + 3 * layer3TimeSlots + first);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_storeu_ps(&slots[first][subband], r0);
            _mm_storeu_ps(&slots[first + 1][subband], _mm_xor_ps(r1, oddSubbands));
            _mm_storeu_ps(&slots[first + 2][subband], r2);
            _mm_storeu_ps(&slots[first + 3][subband], _mm_xor_ps(r3, oddSubbands));
        }
    }
}
#endif

namespace {

constexpr CpuForm<TimeSlotsForm> forms[] = {
    {"plain", 0, gatherTimeSlotsPlain},
#if defined(__x86_64__)
    {"sse2", cpuSse2, gatherTimeSlotsSse2},
#endif
};

const TimeSlotsForm picked = pickCpuForm<TimeSlotsForm>(forms);

}  // namespace

std::span<const CpuForm<TimeSlotsForm>> timeSlotsForms()
{
    return forms;
}

void gatherTimeSlots(const float hybrid[576], float slots[layer3TimeSlots][32])
{
    picked(hybrid, slots);
}

}  // namespace velophon
