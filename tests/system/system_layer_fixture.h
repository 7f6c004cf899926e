// SPDX-License-Identifier: MIT
// Every system-layer test starts with no stream open, an empty fed stream and
// the defer switch off: the system layer is one instance for the process.
#pragma once

#include <gtest/gtest.h>

#include "lombrix.h"
#include "system_test_streams.h"

namespace lombrix_test {

class SystemLayerTest : public ::testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }
    static void clean()
    {
        sysCloseStream();
        lombrixFeedReset();
        lombrixSetDefer(0);
    }

    // Opens path (plain file or system stream) and answers every byte it delivers.
    static Bytes deliveredBytes(const std::string& path, uint32_t selector = 0)
    {
        EXPECT_GT(sysOpenStream(path.c_str(), selector), 0);
        Bytes all = readAll();
        sysCloseStream();
        return all;
    }

    TempDir dir;
};

}  // namespace lombrix_test
