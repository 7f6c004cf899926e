// Locating and loading the shared test streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velophon::test {

// VELOPHON_CONFORMANCE_DIR, or ../shared/conformance beside the source tree.
std::string conformanceDir();
bool fileExists(const std::string& path);
std::vector<uint8_t> readFile(const std::string& path);
std::vector<int16_t> readPcm16(const std::string& path);
// The synthesis window D[0..511] as the standard lists it (iso-tables/synth-window.txt).
std::vector<double> listedSynthesisWindow();

}  // namespace velophon::test
