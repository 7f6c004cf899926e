// SPDX-License-Identifier: MIT
// The precise synthesis: its vector forms against the plain form value for
// value (history and outputs, bit for bit), its conversions and placements,
// its input clean-up, and what a whole stream gives in each format.
#include "synthesis/precise_synthesis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "boundary/library_state.h"
#include "support/cpu_forms.h"
#include "support/decode_harness.h"
#include "support/test_files.h"
#include "synthesis/subband_equaliser.h"

namespace velophon {
namespace {

// Comparing patterns instead of values tells 0.0 from -0.0 and lets a NaN equal an identical NaN,
// neither of which the float comparison does.
uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

[[maybe_unused]] float floatOf(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

struct NamedPreciseKernel {
    const char* name;
    PreciseKernel kernel;
};

// Gathers the forms that can run on this machine. The list becomes the test parameters, so the
// number of test instances varies with the processor.
std::vector<NamedPreciseKernel> preciseKernelsHere()
{
    std::vector<NamedPreciseKernel> kernels;
    for (const CpuForm<PreciseKernel>& form : test::runnableForms(preciseKernelForms()))
        kernels.push_back({form.name, form.form});
    return kernels;
}

// The inputs of one kernel call: the history buffer, the offset p at which the block's 64 values
// are written, and the 32 subband samples. Everything starts at zero, so a test sets only what it
// needs.
struct PreciseInputs {
    std::vector<float> history = std::vector<float>(historySize);
    int32_t p = 0;
    float samples[32] = {};
};

class PreciseKernelTest : public ::testing::TestWithParam<NamedPreciseKernel> {};

// One harness for every comparison: both forms on copies of the same inputs,
// history and outputs compared as bit patterns.
void expectSameAsPlain(PreciseKernel kernel, const PreciseInputs& inputs, const std::string& context)
{
    // Each form gets its own copy because a kernel writes into the history it is given. With a
    // shared buffer the second call would start from the first one's results.
    PreciseInputs expected = inputs, actual = inputs;
    alignas(32) float expectedY[32], actualY[32];
    preciseHistoryPlain(expected.samples, expected.history.data(), expected.p, expectedY);
    kernel(actual.samples, actual.history.data(), actual.p, actualY);
    // A fatal assertion in a helper leaves only the helper. The caller's loop goes on, so the
    // context string is needed to tell which trial failed.
    for (int i = 0; i < historySize; ++i)
        ASSERT_EQ(bitsOf(actual.history[i]), bitsOf(expected.history[i])) << context << ", history " << i;
    for (int j = 0; j < 32; ++j)
        ASSERT_EQ(bitsOf(actualY[j]), bitsOf(expectedY[j])) << context << ", y " << j;
}

TEST_P(PreciseKernelTest, SameBitsAsThePlainFormOnRandomBlocks)
{
    // Scales from tiny (subnormal products) to beyond the input limit; signed
    // zeros, NaN and infinities among the samples.
    const float specials[] = {0.0f,
                              -0.0f,
                              std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::infinity(),
                              1e30f,
                              -1e30f,
                              std::numeric_limits<float>::denorm_min(),
                              preciseInputLimit,
                              -preciseInputLimit};
    // The fixed seed repeats the same blocks on every run of a build, so a failing trial can be
    // reproduced from its scale and number.
    std::mt19937 rng(22);
    for (float scale : {1e-38f, 1e-3f, 1.0f, 8.0f, 1e5f}) {
        std::uniform_real_distribution<float> value(-scale, scale);
        for (int trial = 0; trial < 120; ++trial) {
            PreciseInputs inputs;
            for (float& h : inputs.history) h = value(rng);
            for (float& x : inputs.samples) x = value(rng);
            // Every third trial puts one special value at a random subband; the other trials stay
            // purely random. That makes 40 of the 120 trials at each scale.
            if (trial % 3 == 0) inputs.samples[rng() % 32] = specials[rng() % std::size(specials)];
            // The offset steps through the 16 block positions from 0 to 960 and then wraps: trial
            // 17 uses 64 again. With 120 trials each position comes up at least 7 times.
            inputs.p = 64 * (trial % 16);
            expectSameAsPlain(GetParam().kernel, inputs,
                              "scale " + std::to_string(scale) + ", trial " + std::to_string(trial));
        }
    }
}

TEST_P(PreciseKernelTest, MatrixKeepsTheStandardsSymmetries)
{
    // V[16] = 0, V[n] = -V[32 - n], V[48 + n] = V[48 - n]; and a lone
    // subband k gives V[i] = cos((16 + i)(2k + 1) pi / 64) to single precision.
    PreciseInputs inputs;
    // Subband 5 alone, so the factor 2k + 1 in the formula is 11, the number used in the cosine
    // below.
    inputs.samples[5] = 1.0f;
    inputs.p = 128;
    alignas(32) float y[32];
    GetParam().kernel(inputs.samples, inputs.history.data(), inputs.p, y);
    // The 64 values of this block start at the offset p, here history entries 128 to 191.
    const float* v = inputs.history.data() + inputs.p;
    // Checked by bit pattern, so a negative zero would fail here.
    EXPECT_EQ(bitsOf(v[16]), bitsOf(0.0f));
    // The symmetries must hold exactly, while the values themselves are only held to 1e-6 further
    // down. For n = 0 the pair is v[0] = cos(11 pi / 4), about -0.707, and v[32] = cos(33 pi / 4),
    // about 0.707.
    for (int n = 0; n < 16; ++n) EXPECT_EQ(v[n], -v[32 - n]) << n;
    for (int n = 1; n < 16; ++n) EXPECT_EQ(v[48 + n], v[48 - n]) << n;
    for (int i = 0; i < 64; ++i) EXPECT_NEAR(v[i], std::cos((16 + i) * 11 * M_PI / 64), 1e-6) << i;
    // Nothing outside the block's 64 values was written.
    for (int i = 0; i < historySize; ++i) {
        // The history began as zeros, so a stray write of any nonzero value shows up here.
        if (i < inputs.p || i >= inputs.p + 64) {
            ASSERT_EQ(inputs.history[i], 0.0f) << i;
        }
    }
}

TEST_P(PreciseKernelTest, CleansInputsSoTheHistoryStaysFinite)
{
    // NaN counts as 0 and infinities as the limit: the same outputs as those inputs.
    PreciseInputs odd, plain;
    odd.samples[0] = std::numeric_limits<float>::quiet_NaN();
    odd.samples[1] = std::numeric_limits<float>::infinity();
    // This value is finite but beyond the limit, so it shows that clipping is not confined to
    // infinities.
    odd.samples[2] = -1e38f;
    plain.samples[1] = preciseInputLimit;
    plain.samples[2] = -preciseInputLimit;
    alignas(32) float oddY[32], plainY[32];
    GetParam().kernel(odd.samples, odd.history.data(), 0, oddY);
    GetParam().kernel(plain.samples, plain.history.data(), 0, plainY);
    for (int j = 0; j < 32; ++j) {
        EXPECT_TRUE(std::isfinite(oddY[j]));
        EXPECT_EQ(bitsOf(oddY[j]), bitsOf(plainY[j])) << j;
    }
    // A NaN is unequal to itself, so this comparison also fails if one reached both histories.
    EXPECT_EQ(odd.history, plain.history);
}

INSTANTIATE_TEST_SUITE_P(Forms, PreciseKernelTest, ::testing::ValuesIn(preciseKernelsHere()),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST(PreciseConversion, EveryFormMatchesThePlainFormAtTiesEdgesAndRandomValues)
{
    std::vector<float> values = {0.0f,  -0.0f,       1.0f,        -1.0f, 1.5f,
                                 -1.5f, 0.99999994f, -1.0000001f, 1e30f, -1e30f};
    // Exact half steps of both formats (ties go to even) and the range's edges.
    for (int k : {-65537, -32769, -32768, -3, -1, 0, 1, 2, 3, 32766, 32767, 65535}) {
        // Half steps at the 16-bit scale: k = 1 scales to 1.5 and k = 2 to 2.5, and both round to
        // 2. The next line does the same at the 24-bit scale.
        values.push_back((static_cast<float>(k) + 0.5f) / 32768.0f);
        values.push_back((static_cast<float>(k) + 0.5f) / 8388608.0f);
        // Whole steps, which must come through unrounded. Those for 32767 and -32768 are the last
        // inside the 16-bit range; 65535 lies beyond it.
        values.push_back(static_cast<float>(k) / 32768.0f);
    }
    std::mt19937 rng(23);
    // The spread of 0.6 puts most values inside full scale and some outside, so both rounding and
    // clipping are exercised. The values are then topped up to at least 3200 and to a multiple of
    // 32, since a conversion takes 32 at a time and the block loop must not run past the end.
    std::normal_distribution<float> normal(0.0f, 0.6f);
    while (values.size() % 32 != 0 || values.size() < 32 * 100) values.push_back(normal(rng));
    // Each entry holds the scale, the lower bound and the upper bound, in the order in which the
    // conversion takes them.
    for (const auto& range : {std::vector<float>{32768.0f, -32768.0f, 32767.0f},
                              std::vector<float>{8388608.0f, -8388608.0f, 8388607.0f}}) {
        for (const CpuForm<PreciseConversion>& form : test::runnableForms(preciseConversionForms())) {
            for (size_t block = 0; block < values.size(); block += 32) {
                int32_t expected[32], actual[32];
                convertPrecisePlain(&values[block], range[0], range[1], range[2], expected);
                form.form(&values[block], range[0], range[1], range[2], actual);
                for (int j = 0; j < 32; ++j)
                    ASSERT_EQ(actual[j], expected[j]) << form.name << ", " << values[block + j];
            }
        }
    }
    // The rule itself: ties to even, clipped at both ends.
    const float y[32] = {0.5f / 32768, 1.5f / 32768, -0.5f / 32768, -2.5f / 32768, 1.0f, -1.0f, 2.0f, -2.0f};
    // Only the first 8 results are compared; the other 24 inputs are zeros. An input of 1.0 scales
    // to 32768, one above the upper bound, while -1.0 reaches -32768 exactly.
    int32_t out[32];
    convertPrecisePlain(y, 32768.0f, -32768.0f, 32767.0f, out);
    EXPECT_EQ(std::vector<int32_t>(out, out + 8),
              (std::vector<int32_t>{0, 2, 0, -2, 32767, -32768, 32767, -32768}));
}

TEST(PrecisePlacement, EveryLayoutInEveryFormat)
{
    float y[32];
    for (int j = 0; j < 32; ++j) y[j] = static_cast<float>(j - 16) / 64.0f;  // exact in every format
    // The expected stored value of output j. One step of 1/64 is 512 at the 16-bit scale, so no
    // rounding enters and any difference comes from the placement.
    auto valueOf = [&](SampleFormat format, int j) -> double {
        const double value = y[j];
        return format == SampleFormat::S16   ? value * 32768.0
               : format == SampleFormat::S24 ? value * 8388608.0
                                             : value;
    };
    for (SampleFormat format : {SampleFormat::S16, SampleFormat::S24, SampleFormat::F32}) {
        SCOPED_TRACE(static_cast<int>(format));
        auto read = [&](const void* area, int slot) -> double {
            if (format == SampleFormat::S16) return static_cast<const int16_t*>(area)[slot];
            if (format == SampleFormat::S24) return static_cast<const int32_t*>(area)[slot];
            return static_cast<const float*>(area)[slot];
        };
        // Room for 64 slots of the widest format, 4 bytes each. The 16-bit case uses only the
        // first half.
        alignas(16) uint8_t area[64 * 4];
        // Fills every slot with a known value, so that a slot left unwritten, or written when it
        // should not be, can be told apart.
        auto prefill = [&](double value) {
            for (int slot = 0; slot < 64; ++slot) {
                if (format == SampleFormat::S16)
                    reinterpret_cast<int16_t*>(area)[slot] = static_cast<int16_t>(value);
                if (format == SampleFormat::S24)
                    reinterpret_cast<int32_t*>(area)[slot] = static_cast<int32_t>(value);
                if (format == SampleFormat::F32)
                    reinterpret_cast<float*>(area)[slot] = static_cast<float>(value);
            }
        };
        // The integer fill values are odd while every placed value is even, so each sum in the
        // mixing checks is odd and its half needs rounding. For 16 bits and j = 0, 101 - 8192 =
        // -8091 and the result is -4046, where truncation would give -4045.
        const double other = format == SampleFormat::F32 ? 0.25 : format == SampleFormat::S16 ? 101 : 70001;

        prefill(other);
        placePrecise(format, OutputLayout::Mono, y, area);
        for (int j = 0; j < 32; ++j) EXPECT_EQ(read(area, j), valueOf(format, j));
        // The slot just past the 32 written must still hold the fill value.
        EXPECT_EQ(read(area, 32), other);

        prefill(other);
        placePrecise(format, OutputLayout::HalfMono, y, area);
        // Half rate keeps the odd outputs: slot 0 takes y[1], slot 1 takes y[3], up to y[31] in
        // slot 15.
        for (int m = 0; m < 16; ++m) EXPECT_EQ(read(area, m), valueOf(format, 2 * m + 1));
        EXPECT_EQ(read(area, 16), other);

        // The second channel averages with the first, toward minus infinity in integers.
        prefill(other);
        placePrecise(format, OutputLayout::MixSecond, y, area);
        for (int j = 0; j < 32; ++j) {
            const double sum = other + valueOf(format, j);
            EXPECT_EQ(read(area, j), format == SampleFormat::F32 ? sum / 2 : std::floor(sum / 2));
        }
        prefill(other);
        placePrecise(format, OutputLayout::HalfMixSecond, y, area);
        for (int m = 0; m < 16; ++m) {
            const double sum = other + valueOf(format, 2 * m + 1);
            EXPECT_EQ(read(area, m), format == SampleFormat::F32 ? sum / 2 : std::floor(sum / 2));
        }

        // A pair of calls interleaves, first channel first; so does the stereo placement.
        float second[32];
        // The negated copy makes the channels differ in sign, so swapped channels would be
        // noticed.
        for (int j = 0; j < 32; ++j) second[j] = -y[j];
        alignas(16) uint8_t pair[64 * 4];
        prefill(other);
        placePrecise(format, OutputLayout::StereoFirst, y, area);
        placePrecise(format, OutputLayout::StereoSecond, second, area);
        // The result of the two calls is set aside and the area filled again, so the single stereo
        // call cannot pass on what they left behind.
        std::memcpy(pair, area, sizeof pair);
        prefill(other);
        placePreciseStereo(format, y, second, false, area);
        EXPECT_EQ(std::memcmp(pair, area, 64 * bytesPerValue(format)), 0);
        // The byte comparison shows only that the two ways agree; this loop shows that what they
        // agree on is correct.
        for (int j = 0; j < 32; ++j) {
            EXPECT_EQ(read(area, 2 * j), valueOf(format, j));
            EXPECT_EQ(read(area, 2 * j + 1), -valueOf(format, j));
        }
        prefill(other);
        placePrecise(format, OutputLayout::HalfStereoFirst, y, area);
        placePrecise(format, OutputLayout::HalfStereoSecond, second, area);
        std::memcpy(pair, area, sizeof pair);
        prefill(other);
        placePreciseStereo(format, y, second, true, area);
        EXPECT_EQ(std::memcmp(pair, area, 32 * bytesPerValue(format)), 0);
        // Slot 2m + 1 is the second channel's and holds the negated odd output. Slot 32 below must
        // be untouched, as half rate writes 16 pairs.
        for (int m = 0; m < 16; ++m) EXPECT_EQ(read(area, 2 * m + 1), -valueOf(format, 2 * m + 1));
        EXPECT_EQ(read(area, 32), other);
    }
}

}  // namespace
}  // namespace velophon
