// SPDX-License-Identifier: MIT
#include "support/test_files.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace velophon::test {

// Finds the test data through environment variables with built-in fallbacks, loads files as bytes,
// samples or window values, and reshapes one reference to a single channel.
std::string conformanceDir()
{
    const char* dir = std::getenv("VELOPHON_CONFORMANCE_DIR");
    // A variable set to an empty string counts as unset.
    return dir && *dir ? std::string(dir) : std::string(VELOPHON_DEFAULT_CONFORMANCE_DIR);
}

std::string benchStreamDir()
{
    const char* dir = std::getenv("VELOPHON_BENCH_STREAM_DIR");
    return dir && *dir ? std::string(dir) : std::string(VELOPHON_SOURCE_DIR) + "/../shared/bench";
}

bool fileExists(const std::string& path)
{
    return std::ifstream(path, std::ios::binary).good();
}

std::vector<uint8_t> readFile(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, just like an empty file; fileExists
    // tells them apart.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<int16_t> readPcm16(const std::string& path)
{
    std::vector<uint8_t> bytes = readFile(path);
    // An odd last byte is dropped: 5 bytes make 2 values.
    std::vector<int16_t> values(bytes.size() / 2);
    for (size_t i = 0; i < values.size(); ++i) {
        // Low byte first: 0x34 0x12 becomes 0x1234, and 0xFF 0xFF becomes -1.
        values[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return values;
}

std::vector<double> listedSynthesisWindow()
{
    std::ifstream in(std::string(VELOPHON_SOURCE_DIR) + "/../shared/iso-tables/synth-window.txt");
    std::vector<double> window;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int index = 0;
        double value = 0;
        // The index column is only stepped over; values keep the order of the file's lines.
        fields >> index >> value;
        window.push_back(value);
    }
    return window;
}

std::vector<int16_t> oneChannelHeModeReference(const std::vector<int16_t>& reference,
                                               int16_t (*mix)(int16_t left, int16_t right))
{
    constexpr size_t frame = 1152;
    std::vector<int16_t> mixed;
    size_t at = 0;
    for (int f = 0; f < 128 && at < reference.size(); ++f) {
        // Frames 10 to 109 take 2304 values for 1152 results, the others 1152, so a full reference
        // of 262656 values shrinks to 147456.
        const bool twoChannels = f >= 10 && f < 110;
        for (size_t k = 0; k < frame && at < reference.size(); ++k) {
            if (twoChannels && at + 1 < reference.size()) {
                mixed.push_back(mix(reference[at], reference[at + 1]));
                at += 2;
            } else {
                mixed.push_back(reference[at++]);
            }
        }
    }
    return mixed;
}

}  // namespace velophon::test
