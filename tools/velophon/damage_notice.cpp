// SPDX-License-Identifier: MIT
#include "damage_notice.h"

#include "progress.h"
#include "velophon.h"

namespace velophon::player {

// Turns the library's damage counters into a line of text: this overload fetches them through
// Control and passes them to the other, which does the wording.
std::string damageNotice(int64_t startMs, int32_t samplesPerFrame, int32_t sampleRateHz)
{
    VelophonDamageReport report{};
    Control(VELOPHON_CMD_DAMAGE_REPORT, reinterpret_cast<intptr_t>(&report));
    return damageNotice(report, startMs, samplesPerFrame, sampleRateHz);
}

std::string damageNotice(const VelophonDamageReport& report, int64_t startMs, int32_t samplesPerFrame,
                         int32_t sampleRateHz)
{
    if (report.gaps == 0) return "";
    int64_t atMs = startMs;
    // With 1152 samples per frame at 44100 Hz, frame 100 adds 100 * 1152 * 1000 / 44100 = 2612 ms.
    // The cast keeps the product in 64 bits; without a rate the time stays at startMs.
    if (sampleRateHz > 0)
        atMs += static_cast<int64_t>(report.firstGapFrame) * samplesPerFrame * 1000 / sampleRateHz;
    std::string text = "damaged data skipped at " + formatTime(atMs);
    if (report.gaps > 1) {
        const uint32_t more = report.gaps - 1;
        text += " and " + std::to_string(more) + (more == 1 ? " more place" : " more places");
    }
    text +=
        " (" + std::to_string(report.framesSkipped) + (report.framesSkipped == 1 ? " frame)" : " frames)");
    return text;
}

}  // namespace velophon::player
