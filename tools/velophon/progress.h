// SPDX-License-Identifier: MIT
// Formatting of times and of the one-line progress display.
#pragma once

#include <cstdint>
#include <string>

namespace velophon::player {

// m:ss below an hour, h:mm:ss from there; negative times read as 0:00.
std::string formatTime(int64_t ms);

// "elapsed / total [=====>    ] details", fitted into columns: the bar takes
// what the rest leaves (and is left out when too narrow); without a known
// total (totalMs < 0) only the elapsed time and the details are shown.
std::string progressLine(int64_t elapsedMs, int64_t totalMs, const std::string& details, int columns);

}  // namespace velophon::player
