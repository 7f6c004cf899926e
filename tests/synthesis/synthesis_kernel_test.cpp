// The vector forms of the synthesis against the reference forms, value for
// value: one harness runs a fast block kernel and the reference on the same
// history, samples and destination and compares the history and every slot
// of the destination; the conversion kernels meet the same way; whole streams
// decode to the same PCM with either set of forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/decode_harness.h"
#include "support/test_files.h"
#include "synthesis/polyphase_synthesis.h"

namespace velophon {
namespace {

#if defined(__x86_64__)

struct NamedBlockKernel {
    const char* name;
    BlockKernel kernel;
    const char* feature;  // processor feature the kernel needs
};

const NamedBlockKernel fastBlockKernels[] = {
    {"sse2", synthesiseHistorySse2, "sse2"},
    {"avx2", synthesiseHistoryAvx2, "avx2"},
    {"avx512", synthesiseHistoryAvx512, "avx512"},
};

bool processorHas(const char* feature)
{
    // __builtin_cpu_supports wants a literal.
    const std::string name = feature;
    if (name == "sse2") return __builtin_cpu_supports("sse2");
    if (name == "avx2") return __builtin_cpu_supports("avx2");
    if (name == "avx512") return avx512SynthesisAvailable();
    return false;
}

// One block's inputs; the destination has room for the 64 slots a stereo pair fills.
struct BlockInputs {
    std::vector<int16_t> history = std::vector<int16_t>(historySize);
    int32_t p = 0;
    int16_t samples[32] = {};
    OutputLayout layout = OutputLayout::Mono;
    int16_t destination[64] = {};
};

// The shared harness: both kernels on copies of the same inputs.
void expectSameAsReference(BlockKernel fast, const BlockInputs& inputs, const std::string& context)
{
    BlockInputs expected = inputs, actual = inputs;
    synthesiseHistoryReference(expected.samples, expected.history.data(), expected.p, expected.layout,
                               expected.destination);
    fast(actual.samples, actual.history.data(), actual.p, actual.layout, actual.destination);
    for (int i = 0; i < historySize; ++i) {
        ASSERT_EQ(actual.history[i], expected.history[i]) << context << ", history " << i;
    }
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(actual.destination[i], expected.destination[i]) << context << ", slot " << i;
}

class BlockKernelTest : public ::testing::TestWithParam<NamedBlockKernel> {
protected:
    void SetUp() override
    {
        if (!processorHas(GetParam().feature)) GTEST_SKIP() << "the processor has no " << GetParam().feature;
        // The reference form's window is the reference window.
        selectWindowKernel(windowHistoryReference);
    }
    void TearDown() override { selectWindowKernel(defaultWindowKernel()); }
};

TEST_P(BlockKernelTest, MatchesReferenceOnRandomBlocksInEveryLayout)
{
    // Full-range samples make the butterflies saturate and the matrix sums
    // wrap; small ones exercise the floor of the matrix and the rounding of
    // the window toward zero. The destination holds random values for the
    // second passes to interleave or mix with.
    std::mt19937 rng(29);
    for (int limit : {32767, 9000, 300, 3}) {
        std::uniform_int_distribution<int> value(-limit - 1, limit);
        std::uniform_int_distribution<int> any(-32768, 32767);
        for (int trial = 0; trial < 160; ++trial) {
            BlockInputs inputs;
            for (int16_t& h : inputs.history) h = static_cast<int16_t>(value(rng));
            for (int16_t& x : inputs.samples) x = static_cast<int16_t>(value(rng));
            for (int16_t& slot : inputs.destination) slot = static_cast<int16_t>(any(rng));
            inputs.p = 64 * (trial % 16);
            inputs.layout = static_cast<OutputLayout>(trial % 8);
            expectSameAsReference(GetParam().kernel, inputs,
                                  "limit " + std::to_string(limit) + ", trial " + std::to_string(trial));
        }
    }
}

TEST_P(BlockKernelTest, MatchesReferenceOnExtremeBlocks)
{
    // Constant and alternating full-scale inputs: the largest sums, the
    // saturating negation of V = -32768, and every placement of them.
    const int16_t patterns[][2] = {
        {32767, 32767}, {-32768, -32768}, {32767, -32768}, {-32768, 32767}, {0, 0}};
    for (const auto& pattern : patterns) {
        for (int code = 0; code < 8; ++code) {
            BlockInputs inputs;
            for (int i = 0; i < 32; ++i) inputs.samples[i] = pattern[i % 2];
            for (int i = 0; i < historySize; ++i) inputs.history[i] = pattern[(i / 3) % 2];
            for (int i = 0; i < 64; ++i) inputs.destination[i] = pattern[(i + 1) % 2];
            inputs.p = 64 * (code + 5) % historySize;
            inputs.layout = static_cast<OutputLayout>(code);
            expectSameAsReference(GetParam().kernel, inputs,
                                  "pattern " + std::to_string(pattern[0]) + "/" + std::to_string(pattern[1]) +
                                      ", layout " + std::to_string(code));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, BlockKernelTest, ::testing::ValuesIn(fastBlockKernels),
                         [](const auto& info) { return std::string(info.param.name); });

// Both channels of a stereo block at once: the same histories and the same
// interleaved destination as the reference placing the first block, then the
// second, at full and at half rate.
TEST(StereoBlockKernel, MatchesReferenceOnRandomAndExtremeBlocks)
{
    if (!avx512SynthesisAvailable()) GTEST_SKIP() << "the processor has no avx512";
    selectWindowKernel(windowHistoryReference);
    std::mt19937 rng(37);
    for (int limit : {32767, 9000, 3}) {
        std::uniform_int_distribution<int> value(-limit - 1, limit);
        for (int trial = 0; trial < 120; ++trial) {
            const bool halfRate = trial % 2 == 1;
            BlockInputs first, second;
            for (BlockInputs* inputs : {&first, &second}) {
                for (int16_t& h : inputs->history)
                    h = static_cast<int16_t>(trial % 7 == 0 ? -limit - 1 : value(rng));
                for (int16_t& x : inputs->samples)
                    x = static_cast<int16_t>(trial % 5 == 0 ? limit : value(rng));
                inputs->p = 64 * static_cast<int32_t>(rng() % 16);
            }
            BlockInputs expectedFirst = first, expectedSecond = second;
            int16_t expected[64], actual[64];
            for (int i = 0; i < 64; ++i) expected[i] = actual[i] = static_cast<int16_t>(rng());
            synthesiseHistoryReference(expectedFirst.samples, expectedFirst.history.data(), expectedFirst.p,
                                       halfRate ? OutputLayout::HalfStereoFirst : OutputLayout::StereoFirst,
                                       expected);
            synthesiseHistoryReference(
                expectedSecond.samples, expectedSecond.history.data(), expectedSecond.p,
                halfRate ? OutputLayout::HalfStereoSecond : OutputLayout::StereoSecond, expected);
            synthesiseStereoAvx512(first.samples, second.samples, first.history.data(), second.history.data(),
                                   first.p, second.p, halfRate, actual);
            const std::string context = "limit " + std::to_string(limit) + ", trial " + std::to_string(trial);
            ASSERT_EQ(first.history, expectedFirst.history) << context;
            ASSERT_EQ(second.history, expectedSecond.history) << context;
            // At half rate the slots past the 32 the pair fills stay as they were.
            for (int i = 0; i < 64; ++i) ASSERT_EQ(actual[i], expected[i]) << context << ", slot " << i;
        }
    }
    selectWindowKernel(defaultWindowKernel());
}

TEST(ConversionKernel, Sse2MatchesReferenceOnSpecialAndRandomValues)
{
    const float infinity = std::numeric_limits<float>::infinity();
    std::vector<float> values = {
        0.0f, -0.0f, std::nanf(""), -std::nanf(""), infinity, -infinity, 1e30f, -1e30f,
        // ties at 2^-15 steps, both signs, and the edges of the 16-bit range
        1.0f / 32768, 3.0f / 32768, 5.0f / 32768, -1.0f / 32768, -3.0f / 32768, 32766.5f / 16384,
        32767.5f / 16384, -32767.5f / 16384, -32768.5f / 16384, -32769.0f / 16384, 2.0f, -2.0f, 2.5f, -3.0f,
        std::numeric_limits<float>::denorm_min(), 131072.0f, -131072.0f, 3e9f / 16384, -3e9f / 16384};
    std::mt19937 rng(31);
    std::normal_distribution<float> normal(0.0f, 0.7f);
    std::uniform_int_distribution<int> steps(-70000, 70000);
    while (values.size() % 32 != 0 || values.size() < 32 * 200) {
        // Random values, and exact half steps that meet the tie rule.
        values.push_back(values.size() % 2 ? normal(rng)
                                           : (static_cast<float>(steps(rng)) + 0.5f) / 16384.0f);
    }
    for (size_t block = 0; block < values.size(); block += 32) {
        int16_t expected[32], actual[32];
        convertBlockReference(&values[block], expected);
        convertBlockSse2(&values[block], actual);
        for (int s = 0; s < 32; ++s) {
            ASSERT_EQ(actual[s], expected[s]) << "value " << values[block + s];
        }
    }
}

// Decodes with the reference forms selected, then with the fastest.
struct BothForms {
    std::vector<int16_t> reference, fast;
};

BothForms decodeWithBothForms(const std::vector<uint8_t>& bytes, const test::DecodeOptions& options)
{
    BothForms pcm;
    selectBlockKernel(synthesiseHistoryReference);
    selectWindowKernel(windowHistoryReference);
    selectConversionKernel(convertBlockReference);
    pcm.reference = test::decodeStream(bytes, options).pcm;
    selectBlockKernel(defaultBlockKernel());
    selectWindowKernel(defaultWindowKernel());
    selectConversionKernel(defaultConversionKernel());
    pcm.fast = test::decodeStream(bytes, options).pcm;
    return pcm;
}

struct StreamCase {
    const char* name;
    bool halfRate;
    int32_t channelSelection;
};

class FastSynthesisOnStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(FastSynthesisOnStreams, SamePcmAsTheReferenceForms)
{
    const std::string path = test::conformanceDir() + "/reference/" + GetParam().name;
    if (!test::fileExists(path)) GTEST_SKIP() << path << " not found";
    test::DecodeOptions options;
    options.halfRate = GetParam().halfRate;
    options.channelSelection = GetParam().channelSelection;
    const BothForms pcm = decodeWithBothForms(test::readFile(path), options);
    ASSERT_FALSE(pcm.reference.empty());
    EXPECT_EQ(pcm.fast, pcm.reference);
}

// Every layer, and every output layout through the channel selections and rates.
INSTANTIATE_TEST_SUITE_P(
    Streams, FastSynthesisOnStreams,
    ::testing::Values(StreamCase{"l1-fl1.bit", false, 2}, StreamCase{"l2-fl16.bit", false, 2},
                      StreamCase{"l3-compl.bit", false, 2}, StreamCase{"l3-compl.bit", false, 3},
                      StreamCase{"l3-compl.bit", true, 2}, StreamCase{"l2-fl16.bit", true, 3},
                      StreamCase{"l2-fl16.bit", false, 1}, StreamCase{"l3-compl.bit", true, 0}));

#endif

}  // namespace
}  // namespace velophon
