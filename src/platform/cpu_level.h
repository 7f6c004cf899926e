// SPDX-License-Identifier: MIT
// The processor features the stages' vector forms need, read once at load and
// narrowed by VELOPHON_CPU=plain|sse2|avx2|avx512 (an unknown value is
// ignored: the detected set stays). Every stage lists its forms in a table,
// plain form first, and runs the last one whose features are all enabled; the
// forms of a stage give the same values, so the level changes speed only.
// On another architecture no feature is ever enabled: the plain forms run.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velophon {

// Feature bits. A level enables its own features and those of the levels
// below it: sse2; avx2 with fma; avx512 with avx512f, bw, vl and vnni.
enum CpuFeature : uint32_t {
    cpuSse2 = 1u << 0,
    cpuAvx2 = 1u << 1,
    cpuFma = 1u << 2,
    cpuAvx512f = 1u << 3,
    cpuAvx512bw = 1u << 4,
    cpuAvx512vl = 1u << 5,
    cpuAvx512vnni = 1u << 6,
};

enum class CpuLevel : uint8_t { plain, sse2, avx2, avx512 };

// The features of `level` and the levels below it.
constexpr uint32_t cpuLevelFeatures(CpuLevel level)
{
    switch (level) {
        case CpuLevel::plain:
            return 0;
        case CpuLevel::sse2:
            return cpuSse2;
        case CpuLevel::avx2:
            return cpuSse2 | cpuAvx2 | cpuFma;
        case CpuLevel::avx512:
            return cpuSse2 | cpuAvx2 | cpuFma | cpuAvx512f | cpuAvx512bw | cpuAvx512vl | cpuAvx512vnni;
    }
    return 0;
}
// "plain", "sse2", "avx2" or "avx512"; nothing for any other text.
std::optional<CpuLevel> parseCpuLevel(std::string_view name);
const char* cpuLevelName(CpuLevel level);

// What the processor has (0 on an architecture without these features).
uint32_t detectedCpuFeatures();
// The detected features narrowed by a VELOPHON_CPU value: all of them for
// nullptr or an unknown value.
uint32_t narrowCpuFeatures(uint32_t detected, const char* limit);
// The features the forms may use: the detected set narrowed by VELOPHON_CPU
// as it was at load. Fixed from then on.
uint32_t enabledCpuFeatures();
// Whether a form needing `features` may run.
inline bool cpuRuns(uint32_t features)
{
    return (enabledCpuFeatures() & features) == features;
}

// One form of a stage: its name (the level it is written for), the features
// it needs and its function (or record of functions).
template <typename Form>
struct CpuForm {
    const char* name;
    uint32_t needs;
    Form form;
};

// The last form of the table whose features are all in `enabled`; the first
// form needs none.
template <typename Form>
Form pickCpuForm(std::span<const CpuForm<Form>> forms, uint32_t enabled = enabledCpuFeatures())
{
    Form picked = forms.front().form;
    for (const CpuForm<Form>& f : forms) {
        if ((enabled & f.needs) == f.needs) picked = f.form;
    }
    return picked;
}

}  // namespace velophon
