// SPDX-License-Identifier: MIT
// Locating and loading the shared test streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velophon::test {

// VELOPHON_CONFORMANCE_DIR, or ../shared/conformance beside the source tree.
std::string conformanceDir();
// VELOPHON_BENCH_STREAM_DIR, or ../shared/bench beside the source tree.
std::string benchStreamDir();
bool fileExists(const std::string& path);
std::vector<uint8_t> readFile(const std::string& path);
std::vector<int16_t> readPcm16(const std::string& path);
// The synthesis window D[0..511] as the standard lists it (iso-tables/synth-window.txt).
std::vector<double> listedSynthesisWindow();
// l3-he_mode's reference (ten one-channel frames, 100 two-channel frames as
// interleaved pairs, 18 one-channel frames) as one channel throughout, as a
// decoder gives it whose output keeps the channels of the first frame: each
// pair mixed by mix(left, right).
std::vector<int16_t> oneChannelHeModeReference(const std::vector<int16_t>& reference,
                                               int16_t (*mix)(int16_t left, int16_t right));

}  // namespace velophon::test
