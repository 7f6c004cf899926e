// Small streams and files built by the tests themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velophon::test {

// Layer II frames at 128 kbit/s, 44.1 kHz, without CRC, whose allocations are
// all zero: silent, 417 bytes each; two channels unless singleChannel.
std::vector<uint8_t> silentLayer2Stream(int frames, bool singleChannel = false);

// The samples of a WAVE file with the 44-byte header the library writes,
// after checking its RIFF and data sizes against the file's length.
std::vector<int16_t> checkedWavSamples(const std::string& path);

}  // namespace velophon::test
