// The Layer III path of the frame drivers: side information, main data,
// the two granules and their synthesis.
#pragma once

#include <cstdint>

namespace velophon {

// Decodes the Layer III frame whose header was just read. Returns 1 when the
// frame was handled (decoded, or skipped for want of main data) and 0 when the
// input ran dry during the side information.
int32_t decodeLayer3Frame(bool halfRate);

}  // namespace velophon
