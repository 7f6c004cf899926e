// SPDX-License-Identifier: MIT
// The Layer I and II stages on whole conformance streams, followed by the
// synthesis filterbank computed in double precision straight from its
// definition: if the stages are right, the output reaches full accuracy
// against the reference, independently of the library's fixed-point synthesis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "boundary/library_state.h"
#include "decode/frame_header.h"
#include "decode/layer1.h"
#include "decode/layer2.h"
#include "input/frame_sync.h"
#include "input/input_ring.h"
#include "support/fake_system_layer.h"
#include "support/library_reset.h"
#include "support/test_files.h"

namespace velophon {
namespace {

// The synthesis filterbank in double precision, one instance per channel.
class ReferenceSynthesis {
public:
    // Row i, column k holds cos((16 + i)(2k + 1)π/64), computed once because run() needs all 2048
    // values for each block. Row 48, for example, has the angle (2k + 1)π, so all its entries are
    // -1, while row 16 has odd multiples of π/2 and is zero up to rounding.
    explicit ReferenceSynthesis(const std::vector<double>& window) : window_(window)
    {
        for (int i = 0; i < 64; ++i) {
            for (int k = 0; k < 32; ++k)
                matrix_[i][k] = std::cos((16 + i) * (2 * k + 1) * std::numbers::pi / 64);
        }
    }
    // 32 subband samples in, 32 PCM samples out (rounded, saturated).
    void run(const float* subbands, int16_t* out, int stride)
    {
        // Ages the history by one 64-value vector, dropping the oldest. The loop must go
        // downwards: v_[1023] takes v_[959] before that is overwritten, while an ascending loop
        // would repeat the newest vector through the whole array.
        for (int i = 1023; i >= 64; --i) v_[i] = v_[i - 64];
        for (int i = 0; i < 64; ++i) {
            double sum = 0;
            for (int k = 0; k < 32; ++k) sum += matrix_[i][k] * static_cast<double>(subbands[k]);
            v_[i] = sum;
        }
        // Each output sample sums 16 products, taking the first half of one 64-value vector and
        // the second half of the next. With j = 5 and i = 1 these are v_[133] * window_[69] and
        // v_[229] * window_[101]. The highest indices, at i = 7 and j = 31, are 1023 and 511.
        for (int j = 0; j < 32; ++j) {
            double sum = 0;
            for (int i = 0; i < 8; ++i) {
                sum += v_[128 * i + j] * window_[64 * i + j];
                sum += v_[128 * i + 96 + j] * window_[64 * i + 32 + j];
            }
            // Rounds halves upwards (2.5 gives 3, -2.5 gives -2). The clamp comes before the cast,
            // since converting an out-of-range double to int16_t is undefined; a sum of 1.0 scales
            // to 32768 and becomes 32767.
            const double scaled = std::floor(sum * 32768.0 + 0.5);
            out[j * stride] = static_cast<int16_t>(scaled > 32767    ? 32767
                                                   : scaled < -32768 ? -32768
                                                                     : scaled);
        }
    }

private:
    // Held by reference, so the caller's vector must outlive this object and have 512 entries.
    const std::vector<double>& window_;
    double matrix_[64][32];
    // Carries over from block to block, starting from silence, which is why two channels can't
    // share an instance.
    double v_[1024] = {};
};

// Returns exactly 512 coefficients, placed by the index on their line, or an empty vector when the
// file can't be opened or doesn't yield 512 usable lines.
std::vector<double> readWindow()
{
    std::vector<double> window(512, 0.0);
    std::ifstream file(std::string(VELOPHON_SOURCE_DIR) + "/../shared/iso-tables/synth-window.txt");
    std::string line;
    int count = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int index;
        double value;
        if (fields >> index >> value && index >= 0 && index < 512) {
            window[index] = value;
            ++count;
        }
    }
    if (count != 512) window.clear();
    return window;
}

// Decodes every frame with the library's stages and the reference synthesis.
std::vector<int16_t> decodeWithReferenceSynthesis(const std::vector<uint8_t>& bytes,
                                                  const std::vector<double>& window, int channels)
{
    restoreLoadState();
    test::FakeSystemLayer& fake = test::fakeSystemLayer();
    fake = test::FakeSystemLayer{};
    fake.stream = bytes;
    fake.bind();
    // The window is shared, the histories are not. For mono the second instance stays idle.
    ReferenceSynthesis synthesis[2] = {ReferenceSynthesis(window), ReferenceSynthesis(window)};
    std::vector<int16_t> pcm;
    // Appends one block of 32 samples per channel, interleaved. The resize comes first because it
    // may move the buffer that run() writes into. In stereo with base 64, channel 1 fills 65, 67
    // and so on up to 127.
    auto emit = [&](int block) {
        const size_t base = pcm.size();
        pcm.resize(base + 32 * channels);
        for (int c = 0; c < channels; ++c) {
            synthesis[c].run(state.synthesis.subbands.values[c][block], &pcm[base + c], channels);
        }
    };
    while (findFrame(state.input) == 1) {
        parseFrameHeader(state);
        deriveFrameLayout(state);
        // The interleaving and the comparison assume one channel count for the whole stream, so a
        // frame with another ends the decoding.
        if (state.decode.frame.layout.channels != channels) break;
        // The CRC word sits between header and allocation and has to be consumed even though its
        // value isn't checked here; otherwise the allocation would be read from the wrong bits.
        if (state.decode.frame.header.crcPresent != 0) readCrcWord(state.input);
        if (state.decode.frame.header.layer == 1) {
            readLayer1Allocation(state);
            readLayer1ScaleFactors(state);
            // 12 slots of one block give 384 samples per channel.
            for (int slot = 0; slot < 12; ++slot) {
                readLayer1Samples(state);
                dequantiseLayer1(state);
                scaleLayer1(state);
                emit(0);
            }
        } else if (state.decode.frame.header.layer == 2) {
            readLayer2Allocation(state);
            readLayer2ScaleFactors(state);
            for (int granule = 0; granule < 12; ++granule) {
                readLayer2Samples(state);
                dequantiseLayer2(state);
                // Each third of the frame has its own scale factors: granules 0 to 3 use part 0, 4
                // to 7 part 1, 8 to 11 part 2. Three blocks per granule make 1152 samples per
                // channel.
                scaleLayer2(state, granule / 4);
                for (int block = 0; block < 3; ++block) emit(block);
            }
        }
        // Tested after the frame's samples are emitted, so the frame during which the end was seen
        // stays in the output.
        if (endOfStreamSeen(state.input.ring)) break;
    }
    test::FakeSystemLayer::unbind();
    return pcm;
}

struct Stream {
    const char* name;
    int channels;
};

class Layer12Accuracy : public ::testing::TestWithParam<Stream> {};

TEST_P(Layer12Accuracy, StagesReachFullAccuracyWithAnExactSynthesis)
{
    const Stream& stream = GetParam();
    const std::string base = test::conformanceDir() + "/reference/" + stream.name;
    if (!test::fileExists(base + ".bit") || !test::fileExists(base + ".pcm")) {
        GTEST_SKIP() << "conformance stream " << stream.name << " not found under " << test::conformanceDir();
    }
    const std::vector<double> window = readWindow();
    // Streams that aren't installed skip the test, but an unusable window table fails it, before
    // the synthesis could index an empty vector.
    ASSERT_EQ(window.size(), 512u) << "synthesis window table not found";
    const std::vector<int16_t> reference = test::readPcm16(base + ".pcm");
    const std::vector<int16_t> decoded =
        decodeWithReferenceSynthesis(test::readFile(base + ".bit"), window, stream.channels);
    // The two lengths may differ, so only the shared beginning is compared. The minimum below
    // keeps a decode that stopped early from passing on a handful of samples.
    const size_t common = std::min(reference.size(), decoded.size());
    ASSERT_GT(common, 10000u);
    double squares = 0;
    int largest = 0;
    for (size_t i = 0; i < common; ++i) {
        const int difference = std::abs(reference[i] - decoded[i]);
        squares += static_cast<double>(difference) * difference;
        if (difference > largest) largest = difference;
    }
    const double rms = std::sqrt(squares / static_cast<double>(common));
    std::printf("%-8s common %7zu  RMS %.4f  largest %d\n", stream.name, common, rms, largest);
    // Full accuracy: RMS below 2^-15 / sqrt(12) of full scale, no difference above 2^-14.
    EXPECT_LT(rms, 0.29);
    // Both limits are in 16-bit steps, with full scale at 32768: 2^-15 of it is 1 step, and 1 /
    // sqrt(12) is about 0.289; 2^-14 is 2 steps. If 8% of the samples were off by one, the RMS
    // would be about 0.283 and pass; at 9% it would be 0.3 and fail.
    EXPECT_LE(largest, 2);
}

INSTANTIATE_TEST_SUITE_P(Streams, Layer12Accuracy,
                         ::testing::Values(Stream{"l1-fl1", 2}, Stream{"l1-fl2", 2}, Stream{"l1-fl3", 2},
                                           Stream{"l1-fl4", 1}, Stream{"l1-fl5", 2}, Stream{"l1-fl6", 2},
                                           Stream{"l1-fl7", 2}, Stream{"l1-fl8", 2}, Stream{"l2-fl10", 2},
                                           Stream{"l2-fl11", 2}, Stream{"l2-fl12", 2}, Stream{"l2-fl13", 1},
                                           Stream{"l2-fl14", 2}, Stream{"l2-fl15", 2}, Stream{"l2-fl16", 2}),
                         [](const ::testing::TestParamInfo<Stream>& instance) {
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so "l1-fl1" becomes "l1_fl1".
                             std::string name = instance.param.name;
                             for (char& ch : name) {
                                 if (ch == '-') ch = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace velophon
