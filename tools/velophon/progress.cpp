// SPDX-License-Identifier: MIT
#include "progress.h"

#include <algorithm>
#include <cstdio>

namespace velophon::player {

std::string formatTime(int64_t ms)
{
    // Part seconds are dropped, not rounded: 59999 ms shows as 0:59.
    int64_t seconds = std::max<int64_t>(ms, 0) / 1000;
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    }
    return text;
}

std::string progressLine(int64_t elapsedMs, int64_t totalMs, const std::string& details, int columns)
{
    // One column stays free: writing the last one makes some terminals wrap.
    const size_t width = static_cast<size_t>(std::max(columns - 1, 10));
    std::string line = formatTime(elapsedMs);
    if (totalMs >= 0) {
        line += " / " + formatTime(totalMs);
        const size_t minimumBar = 10;
        // The 3 covers the space and the two brackets; details bring one more space.
        size_t used = line.size() + 3 + (details.empty() ? 0 : details.size() + 1);
        if (used + minimumBar <= width) {
            // The test above keeps this unsigned subtraction from wrapping and leaves at least 10
            // cells.
            size_t inner = std::min<size_t>(width - used, 50);
            // Elapsed time beyond the total must not fill more cells than the bar has. With 60000
            // of 240000 ms and 50 cells, 12 are filled and the tip goes to index 12.
            int64_t clamped = std::clamp<int64_t>(elapsedMs, 0, totalMs);
            size_t filled =
                totalMs > 0 ? static_cast<size_t>(clamped * static_cast<int64_t>(inner) / totalMs) : 0;
            std::string bar(inner, ' ');
            std::fill(bar.begin(), bar.begin() + static_cast<std::ptrdiff_t>(filled), '=');
            // A full bar has no cell left for the tip.
            if (filled < inner) bar[filled] = '>';
            line += " [" + bar + "]";
        }
    }
    if (!details.empty()) line += " " + details;
    // Cutting from the right loses the end of the details first; the length is counted in bytes.
    if (line.size() > width) line.resize(width);
    return line;
}

}  // namespace velophon::player
