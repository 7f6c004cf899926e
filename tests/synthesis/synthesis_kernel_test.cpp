// SPDX-License-Identifier: MIT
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

#include "support/cpu_forms.h"
#include "support/decode_harness.h"
#include "support/library_reset.h"
#include "support/test_files.h"
#include "synthesis/polyphase_synthesis.h"

namespace velophon {
namespace {

#if defined(__x86_64__)

// The vector forms of the block kernel's table (the reference is the first).
const std::vector<CpuForm<BlockKernel>> fastBlockKernels(blockKernelForms().begin() + 1,
                                                         blockKernelForms().end());

// One block's inputs; the destination has room for the 64 slots a stereo pair fills.
struct BlockInputs {
    std::vector<int16_t> history = std::vector<int16_t>(historySize);
    int32_t p = 0;
    int16_t samples[32] = {};
    OutputLayout layout = OutputLayout::Mono;
    int16_t destination[64] = {};
};

// The shared harness: both kernels on copies of the same inputs. Both take
// the block or both refuse it (a block the 16-bit form cannot compute
// exactly), and a refused block leaves history and destination untouched.
// Returns whether the block was taken.
bool expectSameAsReference(BlockKernel fast, const BlockInputs& inputs, const std::string& context)
{
    BlockInputs expected = inputs, actual = inputs;
    const bool taken = synthesiseHistoryReference(expected.samples, expected.history.data(), expected.p,
                                                  expected.layout, expected.destination);
    EXPECT_EQ(taken, historyValuesFitSixteenBits(inputs.samples)) << context;
    EXPECT_EQ(fast(actual.samples, actual.history.data(), actual.p, actual.layout, actual.destination), taken)
        << context;
    if (!taken) {
        EXPECT_EQ(actual.history, inputs.history) << context;
        EXPECT_EQ(expected.history, inputs.history) << context;
    }
    EXPECT_EQ(actual.history, expected.history) << context;
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(actual.destination[i], expected.destination[i]) << context << ", slot " << i;
        if (!taken) {
            EXPECT_EQ(actual.destination[i], inputs.destination[i]) << context << ", slot " << i;
        }
    }
    return taken;
}

class BlockKernelTest : public ::testing::TestWithParam<CpuForm<BlockKernel>> {
protected:
    void SetUp() override
    {
        if (!cpuRuns(GetParam().needs))
            GTEST_SKIP() << "the processor (or VELOPHON_CPU) runs no " << GetParam().name;
    }
};

TEST_P(BlockKernelTest, MatchesReferenceOnRandomBlocksInEveryLayout)
{
    // Full-range samples make the butterflies saturate and the matrix sums
    // wrap (refused); the middle limits give blocks on both sides of the
    // range check; small ones exercise the floor of the matrix and the
    // rounding of the window toward zero. The history holds any 16-bit
    // values. The destination holds random values for the second passes to
    // interleave or mix with.
    std::mt19937 rng(29);
    int taken = 0, refused = 0;
    for (int limit : {32767, 9000, 6000, 4500, 300, 3}) {
        std::uniform_int_distribution<int> value(-limit - 1, limit);
        std::uniform_int_distribution<int> any(-32768, 32767);
        for (int trial = 0; trial < 160; ++trial) {
            BlockInputs inputs;
            for (int16_t& h : inputs.history) h = static_cast<int16_t>(value(rng));
            for (int16_t& x : inputs.samples) x = static_cast<int16_t>(value(rng));
            for (int16_t& slot : inputs.destination) slot = static_cast<int16_t>(any(rng));
            inputs.p = 64 * (trial % 16);
            inputs.layout = static_cast<OutputLayout>(trial % 8);
            const bool wasTaken =
                expectSameAsReference(GetParam().form, inputs,
                                      "limit " + std::to_string(limit) + ", trial " + std::to_string(trial));
            (wasTaken ? taken : refused) += 1;
        }
    }
    EXPECT_GT(taken, 400);
    EXPECT_GT(refused, 200);
}

// Blocks on either side of each limit of the range check: a pair of reduced
// inputs at 32766 and 32767 in magnitude, and matrix sums just inside and
// just outside [-2^29, 2^29).
struct RangeEdge {
    const char* what;
    int16_t samples[32];
    bool fits;
};

std::vector<RangeEdge> rangeEdges()
{
    std::vector<RangeEdge> edges;
    auto block = [&](const char* what, bool fits, std::initializer_list<std::pair<int, int>> values) {
        RangeEdge edge{what, {}, fits};
        for (const auto& [index, value] : values) edge.samples[index] = static_cast<int16_t>(value);
        edges.push_back(edge);
    };
    // t[0] = x0 + x31 + x15 + x16; u[0] = x0 + x31 - x15 - x16.
    block("t pair at the limit", true, {{0, 16383}, {15, 16383}});
    block("t pair past the limit", false, {{0, 16384}, {15, 16383}});
    block("u pair at the limit", true, {{0, 16383}, {16, -16383}});
    block("u pair past the limit", false, {{0, -16384}, {16, 16383}});
    // d[k] = x[k] - x[31 - k]: lane 0 holds d0, d1, d8 and d9.
    block("d lanes at the limit", true, {{0, 8192}, {1, 8192}, {8, 8191}, {22, -8191}});
    block("d lanes past the limit", false, {{0, 8192}, {1, 8192}, {8, 8191}, {22, -8192}});
    block("saturating butterfly", false, {{0, 32767}, {31, 1}});
    block("negative extreme", false, {{0, -32768}});
    // x0 = a and x2 = b make t[0] = a and t[2] = b, in two pairs; the t row
    // of V[48] is -16384 throughout, so its sum is -16384 (a + b).
    block("sum at the lower limit", true, {{0, 16384}, {2, 16384}});
    block("sum below the lower limit", false, {{0, 16384}, {2, 16385}});
    block("sum under the upper limit", true, {{0, -16384}, {2, -16383}});
    block("sum at the upper limit", false, {{0, -16384}, {2, -16384}});
    return edges;
}

TEST_P(BlockKernelTest, MatchesReferenceOnEitherSideOfTheRangeLimits)
{
    for (const RangeEdge& edge : rangeEdges()) {
        EXPECT_EQ(historyValuesFitSixteenBits(edge.samples), edge.fits) << edge.what;
        for (int code = 0; code < 8; ++code) {
            BlockInputs inputs;
            for (int i = 0; i < 32; ++i) inputs.samples[i] = edge.samples[i];
            for (int i = 0; i < historySize; ++i) inputs.history[i] = static_cast<int16_t>(37 * i - 19000);
            inputs.p = 64 * code;
            inputs.layout = static_cast<OutputLayout>(code);
            expectSameAsReference(GetParam().form, inputs,
                                  std::string(edge.what) + ", layout " + std::to_string(code));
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
            expectSameAsReference(GetParam().form, inputs,
                                  "pattern " + std::to_string(pattern[0]) + "/" + std::to_string(pattern[1]) +
                                      ", layout " + std::to_string(code));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, BlockKernelTest, ::testing::ValuesIn(fastBlockKernels),
                         [](const auto& instance) { return std::string(instance.param.name); });

// Both channels of a stereo block at once: the same histories and the same
// interleaved destination as the reference placing the first block, then the
// second, at full and at half rate; when either block is refused, nothing
// is stored or placed.
TEST(StereoBlockKernel, MatchesReferenceOnRandomAndExtremeBlocks)
{
    if (!cpuRuns(blockKernelForms().back().needs))
        GTEST_SKIP() << "the processor (or VELOPHON_CPU) runs no avx512";
    std::mt19937 rng(37);
    int taken = 0, refused = 0;
    for (int limit : {32767, 9000, 5000, 3}) {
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
            const bool fit =
                historyValuesFitSixteenBits(first.samples) && historyValuesFitSixteenBits(second.samples);
            if (fit) {
                synthesiseHistoryReference(
                    expectedFirst.samples, expectedFirst.history.data(), expectedFirst.p,
                    halfRate ? OutputLayout::HalfStereoFirst : OutputLayout::StereoFirst, expected);
                synthesiseHistoryReference(
                    expectedSecond.samples, expectedSecond.history.data(), expectedSecond.p,
                    halfRate ? OutputLayout::HalfStereoSecond : OutputLayout::StereoSecond, expected);
            }
            const std::string context = "limit " + std::to_string(limit) + ", trial " + std::to_string(trial);
            EXPECT_EQ(synthesiseStereoAvx512(first.samples, second.samples, first.history.data(),
                                             second.history.data(), first.p, second.p, halfRate, actual),
                      fit)
                << context;
            (fit ? taken : refused) += 1;
            ASSERT_EQ(first.history, expectedFirst.history) << context;
            ASSERT_EQ(second.history, expectedSecond.history) << context;
            // At half rate the slots past the 32 the pair fills stay as they were.
            for (int i = 0; i < 64; ++i) ASSERT_EQ(actual[i], expected[i]) << context << ", slot " << i;
        }
    }
    EXPECT_GT(taken, 100);
    EXPECT_GT(refused, 100);
}

TEST(ConversionKernel, VectorFormsMatchReferenceOnSpecialAndRandomValues)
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
    for (const CpuForm<ConversionKernel>& form : test::runnableForms(conversionKernelForms())) {
        for (size_t block = 0; block < values.size(); block += 32) {
            int16_t expected[32], actual[32];
            const bool fits = convertBlockReference(&values[block], expected);
            EXPECT_EQ(form.form(&values[block], actual), fits) << form.name << ", block " << block / 32;
            for (int s = 0; s < 32; ++s) {
                ASSERT_EQ(actual[s], expected[s]) << form.name << ", value " << values[block + s];
            }
        }
    }
    // Each value alone in a block of zeros, at every position: the block is
    // refused when the value's scaled magnitude reaches 32767.5, so always
    // when it saturates.
    for (size_t i = 0; i < 200; ++i) {
        float block[32] = {};
        block[i % 32] = values[i];
        int16_t expected[32], actual[32];
        const bool fits = convertBlockReference(block, expected);
        if (expected[i % 32] != convertSubbandSampleWide(values[i])) {
            EXPECT_FALSE(fits) << "value " << values[i];
        }
        EXPECT_EQ(fits, !(std::fabs(values[i] * 16384.0f) >= 32767.5f)) << "value " << values[i];
        for (const CpuForm<ConversionKernel>& form : test::runnableForms(conversionKernelForms())) {
            EXPECT_EQ(form.form(block, actual), fits) << form.name << ", value " << values[i];
        }
    }
}

// Decodes with this block form and conversion form selected (after the
// reset, which would put back the forms picked at load).
std::vector<int16_t> decodeWithForms(const std::vector<uint8_t>& bytes, test::DecodeOptions options,
                                     BlockKernel block, ConversionKernel conversion)
{
    if (options.restoreLoad) restoreLoadState();
    options.restoreLoad = false;
    selectBlockKernel(block);
    selectConversionKernel(conversion);
    std::vector<int16_t> pcm = test::decodeStream(bytes, options).pcm;
    selectBlockKernel(defaultBlockKernel());
    selectConversionKernel(defaultConversionKernel());
    return pcm;
}

std::vector<int16_t> decodeWithReferenceForms(const std::vector<uint8_t>& bytes,
                                              const test::DecodeOptions& options)
{
    return decodeWithForms(bytes, options, synthesiseHistoryReference, convertBlockReference);
}

struct StreamCase {
    const char* name;
    bool halfRate;
    int32_t channelSelection;
};

class FastSynthesisOnStreams : public ::testing::TestWithParam<StreamCase> {};

// Every block form this process runs, with the default conversion kernel,
// against the reference forms.
TEST_P(FastSynthesisOnStreams, SamePcmAsTheReferenceForms)
{
    const std::string path = test::conformanceDir() + "/reference/" + GetParam().name;
    if (!test::fileExists(path)) GTEST_SKIP() << path << " not found";
    test::DecodeOptions options;
    options.halfRate = GetParam().halfRate;
    options.channelSelection = GetParam().channelSelection;
    const std::vector<uint8_t> bytes = test::readFile(path);
    const std::vector<int16_t> reference = decodeWithReferenceForms(bytes, options);
    ASSERT_FALSE(reference.empty());
    for (const CpuForm<BlockKernel>& form : test::runnableForms(blockKernelForms())) {
        const std::vector<int16_t> pcm =
            decodeWithForms(bytes, options, form.form, defaultConversionKernel());
        EXPECT_EQ(pcm, reference) << form.name;
    }
}

// Every layer, and every output layout through the channel selections and rates.
INSTANTIATE_TEST_SUITE_P(
    Streams, FastSynthesisOnStreams,
    ::testing::Values(StreamCase{"l1-fl1.bit", false, 2}, StreamCase{"l2-fl16.bit", false, 2},
                      StreamCase{"l3-compl.bit", false, 2}, StreamCase{"l3-compl.bit", false, 3},
                      StreamCase{"l3-compl.bit", true, 2}, StreamCase{"l2-fl16.bit", true, 3},
                      StreamCase{"l2-fl16.bit", false, 1}, StreamCase{"l3-compl.bit", true, 0},
                      // blocks beyond 16 bits, through the wide form
                      StreamCase{"l3-si_huff.bit", false, 2}, StreamCase{"l3-si_huff.bit", true, 2}));

#endif

}  // namespace
}  // namespace velophon
