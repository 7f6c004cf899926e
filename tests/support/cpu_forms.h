// SPDX-License-Identifier: MIT
// The forms of a stage's table that this process may run: those whose
// features the processor has and VELOPHON_CPU leaves enabled, plain first.
#pragma once

#include <span>
#include <vector>

#include "platform/cpu_level.h"

namespace velophon::test {

template <typename Form>
std::vector<CpuForm<Form>> runnableForms(std::span<const CpuForm<Form>> forms)
{
    std::vector<CpuForm<Form>> runnable;
    for (const CpuForm<Form>& form : forms) {
        if (cpuRuns(form.needs)) runnable.push_back(form);
    }
    return runnable;
}

}  // namespace velophon::test
