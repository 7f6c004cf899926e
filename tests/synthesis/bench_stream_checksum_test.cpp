// SPDX-License-Identifier: MIT
// The bench streams decode to the same PCM as before the fast forms existed:
// checksums of the whole output, stored when the decoder ran only its plain
// synthesis. Any fast form that changes a single value changes a checksum.
// The two Layer III streams begin with an Info frame, which the decoder then
// still placed as one frame of silence; it is no longer audio, so the stored
// checksums are those of that silence followed by the output.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/bench_streams.h"
#include "support/decode_harness.h"

namespace velophon {
namespace {

// FNV-1a over the values' bytes, low byte first.
uint64_t pcmChecksum(const std::vector<int16_t>& pcm)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int16_t value : pcm) {
        const uint16_t bits = static_cast<uint16_t>(value);
        for (uint8_t byte : {static_cast<uint8_t>(bits & 0xFF), static_cast<uint8_t>(bits >> 8)}) {
            hash = (hash ^ byte) * 0x100000001b3ull;
        }
    }
    return hash;
}

struct StreamChecksum {
    const char* name;
    bool halfRate;
    int32_t channelSelection;
    size_t values;  // with the Info frame's silence
    uint64_t checksum;
    size_t infoFrameValues;  // the silence the Info frame gave: one frame of the output
};

class BenchStreamChecksum : public ::testing::TestWithParam<StreamChecksum> {};

TEST_P(BenchStreamChecksum, WholeOutputUnchanged)
{
    const StreamChecksum& expected = GetParam();
    const std::string absence = test::benchStreamAbsence(expected.name);
    if (!absence.empty()) GTEST_SKIP() << absence;
    const std::vector<uint8_t> bytes = test::readPinnedBenchStream(expected.name);
    ASSERT_FALSE(bytes.empty());
    test::DecodeOptions options;
    options.halfRate = expected.halfRate;
    options.channelSelection = expected.channelSelection;
    const std::vector<int16_t> decoded = test::decodeStream(bytes, options).pcm;
    std::vector<int16_t> pcm(expected.infoFrameValues, 0);
    pcm.insert(pcm.end(), decoded.begin(), decoded.end());
    EXPECT_EQ(pcm.size(), expected.values);
    EXPECT_EQ(pcmChecksum(pcm), expected.checksum) << std::hex << "0x" << pcmChecksum(pcm);
}

// Stereo at full rate for every stream; the 128 kbit/s stream also mixed at
// half rate and as one selected channel, the other placements.
INSTANTIATE_TEST_SUITE_P(
    Streams, BenchStreamChecksum,
    ::testing::Values(StreamChecksum{"music-128k-joint.mp3", false, 2, 10589184, 0x00604ddd71772a09, 2304},
                      StreamChecksum{"music-320k-stereo.mp3", false, 2, 10589184, 0x44c0fc99d919e606, 2304},
                      StreamChecksum{"music-192k-stereo.mp2", false, 2, 10584576, 0xca23088c0a38f567, 0},
                      // Half rate synthesises only the subbands below a quarter of the rate.
                      StreamChecksum{"music-128k-joint.mp3", true, 3, 2647296, 0x2f753ff3b0acc670, 576},
                      StreamChecksum{"music-192k-stereo.mp2", true, 1, 2646144, 0xfdfa75fbb0ac3637, 0}));

}  // namespace
}  // namespace velophon
