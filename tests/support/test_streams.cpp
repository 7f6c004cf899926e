#include "support/test_streams.h"

#include <gtest/gtest.h>

#include "support/test_files.h"

namespace velophon::test {

std::vector<uint8_t> silentLayer2Stream(int frames, bool singleChannel)
{
    std::vector<uint8_t> bytes;
    for (int f = 0; f < frames; ++f) {
        const uint8_t header[4] = {0xFF, 0xFD, 0x90, static_cast<uint8_t>(singleChannel ? 0xC4 : 0x04)};
        bytes.insert(bytes.end(), header, header + 4);
        bytes.resize(bytes.size() + 413, 0);
    }
    return bytes;
}

std::vector<int16_t> checkedWavSamples(const std::string& path)
{
    std::vector<uint8_t> bytes = readFile(path);
    EXPECT_GE(bytes.size(), 44u) << path;
    if (bytes.size() < 44) return {};
    auto field = [&](int offset) {
        return static_cast<uint32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                                     bytes[offset + 3] << 24);
    };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(field(40), bytes.size() - 44);
    EXPECT_EQ(field(4), bytes.size() - 8);
    std::vector<int16_t> samples;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        samples.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    return samples;
}

}  // namespace velophon::test
