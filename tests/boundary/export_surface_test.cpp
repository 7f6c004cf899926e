// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "velophon.h"

// Checks that the export ordinals span 22 numbers, both ends included.
TEST(ExportSurface, HeaderDeclaresEveryOrdinal)
{
    EXPECT_EQ(VELOPHON_ORDINAL_LAST - VELOPHON_ORDINAL_FIRST + 1, 22);
}
