// SPDX-License-Identifier: MIT
// The CPU module: VELOPHON_CPU narrows the detected features to a level and
// below, unknown values keep the detected set, and a stage's table yields the
// last form whose features are enabled.
#include "platform/cpu_level.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <span>

namespace velophon {
namespace {

constexpr uint32_t everyFeature = cpuLevelFeatures(CpuLevel::avx512);

TEST(CpuLevel, LimitNarrowsTheDetectedFeatures)
{
    struct Case {
        uint32_t detected;
        const char* limit;
        uint32_t enabled;
    };
    const uint32_t avx2Machine = cpuSse2 | cpuAvx2 | cpuFma;
    const Case cases[] = {
        {everyFeature, nullptr, everyFeature},
        {everyFeature, "plain", 0},
        {everyFeature, "sse2", cpuSse2},
        {everyFeature, "avx2", avx2Machine},
        {everyFeature, "avx512", everyFeature},
        // A level above what the processor has changes nothing.
        {avx2Machine, "avx512", avx2Machine},
        {cpuSse2, "avx2", cpuSse2},
        // AVX2 without FMA stays AVX2 without FMA.
        {cpuSse2 | cpuAvx2, "avx2", cpuSse2 | cpuAvx2},
        // Unknown values are ignored: the detected set stays.
        {everyFeature, "", everyFeature},
        {everyFeature, "AVX2", everyFeature},
        {everyFeature, "avx", everyFeature},
        {everyFeature, "sse2 ", everyFeature},
        {avx2Machine, "none", avx2Machine},
        // Nothing detected (another architecture): nothing enabled.
        {0, nullptr, 0},
        {0, "avx512", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(narrowCpuFeatures(c.detected, c.limit), c.enabled)
            << (c.limit ? c.limit : "(unset)") << " on " << c.detected;
    }
}

TEST(CpuLevel, NamesRoundTrip)
{
    for (CpuLevel level : {CpuLevel::plain, CpuLevel::sse2, CpuLevel::avx2, CpuLevel::avx512})
        EXPECT_EQ(parseCpuLevel(cpuLevelName(level)), level);
    EXPECT_FALSE(parseCpuLevel("avx512f"));
}

// The enabled set is the detected one narrowed by the variable this process
// started with, and never more than the processor has.
TEST(CpuLevel, EnabledFeaturesComeFromTheProcessorAndTheVariable)
{
    EXPECT_EQ(enabledCpuFeatures(), narrowCpuFeatures(detectedCpuFeatures(), std::getenv("VELOPHON_CPU")));
    EXPECT_EQ(enabledCpuFeatures() & ~detectedCpuFeatures(), 0u);
#if !defined(__x86_64__) && !defined(__i386__)
    EXPECT_EQ(detectedCpuFeatures(), 0u);
#endif
}

int formOne()
{
    return 1;
}
int formTwo()
{
    return 2;
}
int formThree()
{
    return 3;
}
int formFour()
{
    return 4;
}

TEST(CpuForms, PickTheLastFormWhoseFeaturesAreEnabled)
{
    using Form = int (*)();
    const CpuForm<Form> full[] = {{"plain", 0, formOne},
                                  {"sse2", cpuSse2, formTwo},
                                  {"avx2", cpuAvx2 | cpuFma, formThree},
                                  {"avx512", cpuAvx512f | cpuAvx512vl, formFour}};
    // A stage without an SSE2 form.
    const CpuForm<Form> gap[] = {{"plain", 0, formOne}, {"avx2", cpuAvx2, formThree}};
    struct Case {
        std::span<const CpuForm<Form>> forms;
        uint32_t enabled;
        int picked;
    };
    const Case cases[] = {
        {full, 0, 1},
        {full, cpuSse2, 2},
        {full, cpuSse2 | cpuAvx2, 2},  // the AVX2 form also needs FMA
        {full, cpuLevelFeatures(CpuLevel::avx2), 3},
        {full, cpuLevelFeatures(CpuLevel::avx512), 4},
        {full, cpuLevelFeatures(CpuLevel::avx2) | cpuAvx512f, 3},
        {gap, cpuSse2, 1},
        {gap, cpuLevelFeatures(CpuLevel::avx512), 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pickCpuForm(c.forms, c.enabled)(), c.picked) << "enabled " << c.enabled;
    }
}

}  // namespace
}  // namespace velophon
