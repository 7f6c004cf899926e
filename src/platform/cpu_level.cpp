// SPDX-License-Identifier: MIT
#include "platform/cpu_level.h"

#include <cstdlib>

namespace velophon {

std::optional<CpuLevel> parseCpuLevel(std::string_view name)
{
    for (CpuLevel level : {CpuLevel::plain, CpuLevel::sse2, CpuLevel::avx2, CpuLevel::avx512}) {
        if (name == cpuLevelName(level)) return level;
    }
    return std::nullopt;
}

const char* cpuLevelName(CpuLevel level)
{
    switch (level) {
        case CpuLevel::plain:
            return "plain";
        case CpuLevel::sse2:
            return "sse2";
        case CpuLevel::avx2:
            return "avx2";
        case CpuLevel::avx512:
            return "avx512";
    }
    return "plain";
}

uint32_t detectedCpuFeatures()
{
#if defined(__x86_64__) || defined(__i386__)
    // Stages pick their forms during static initialisation, possibly before
    // the compiler's own start-up code has read the processor: read it here.
    __builtin_cpu_init();
    uint32_t features = 0;
    if (__builtin_cpu_supports("sse2")) features |= cpuSse2;
    if (__builtin_cpu_supports("avx2")) features |= cpuAvx2;
    if (__builtin_cpu_supports("fma")) features |= cpuFma;
    if (__builtin_cpu_supports("avx512f")) features |= cpuAvx512f;
    if (__builtin_cpu_supports("avx512bw")) features |= cpuAvx512bw;
    if (__builtin_cpu_supports("avx512vl")) features |= cpuAvx512vl;
    if (__builtin_cpu_supports("avx512vnni")) features |= cpuAvx512vnni;
    return features;
#else
    return 0;
#endif
}

uint32_t narrowCpuFeatures(uint32_t detected, const char* limit)
{
    if (limit == nullptr) return detected;
    const std::optional<CpuLevel> level = parseCpuLevel(limit);
    if (!level) return detected;
    return detected & cpuLevelFeatures(*level);
}

uint32_t enabledCpuFeatures()
{
    // Set on the first call, which a stage's form table makes while the
    // library loads; only read afterwards.
    static const uint32_t enabled = narrowCpuFeatures(detectedCpuFeatures(), std::getenv("VELOPHON_CPU"));
    return enabled;
}

}  // namespace velophon
