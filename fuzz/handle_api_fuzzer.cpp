// SPDX-License-Identifier: MIT
// libFuzzer target: every input through fuzzHandleApi (see fuzz_entries.h).
#include <cstdio>
#include <cstdlib>

#include "fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* fault = velophon::fuzz::fuzzHandleApi(data, size)) {
        std::fprintf(stderr, "handle_api fuzzer: %s\n", fault);
        std::abort();
    }
    return 0;
}
