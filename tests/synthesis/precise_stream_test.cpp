// SPDX-License-Identifier: MIT
// Whole streams through the precise synthesis: every form gives the same
// bits in every format, pinned by a checksum per bench stream; the formats
// agree with each other; the selections and half rate place what the stereo
// decode holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "boundary/library_state.h"
#include "support/bench_streams.h"
#include "support/cpu_forms.h"
#include "support/decode_harness.h"
#include "support/library_reset.h"
#include "support/test_files.h"
#include "synthesis/precise_synthesis.h"
#include "synthesis/subband_equaliser.h"

namespace velophon {
namespace {

// FNV-1a over the output as a file holds it: 16-bit values in 2 bytes, 24-bit
// values in 3, floats in 4, low byte first.
uint64_t outputChecksum(const test::DecodeResult& result, SampleFormat format)
{
    // The hash starts from the 64-bit FNV offset basis, and each byte is folded in by XOR first
    // and multiplication second. That order is what makes it FNV-1a, and every pinned checksum
    // below depends on it.
    uint64_t hash = 0xcbf29ce484222325ull;
    // Bytes are taken by shifting, so the result does not depend on the byte order of the machine.
    // A 16-bit value of -2 is 0xFFFE and adds 0xFE, then 0xFF.
    auto add = [&](uint32_t bits, int bytes) {
        for (int b = 0; b < bytes; ++b) hash = (hash ^ ((bits >> (8 * b)) & 0xFF)) * 0x100000001b3ull;
    };
    if (format == SampleFormat::S16) {
        for (int16_t value : result.pcm) add(static_cast<uint16_t>(value), 2);
    } else {
        // A 24-bit value sits sign-extended in a 32-bit word, and only its low 3 bytes are hashed:
        // -1 is held as 0xFFFFFFFF and adds three bytes of 0xFF. Floats are hashed as their raw
        // 4-byte patterns, so even the sign of a zero counts.
        for (uint32_t value : result.wide) add(value, format == SampleFormat::S24 ? 3 : 4);
    }
    return hash;
}

// One pairing to decode with. The name serves only to label failures.
struct Form {
    const char* name;
    PreciseKernel kernel;
    PreciseConversion conversion;
};

// Every kernel form this process runs, each with the conversion its level
// picks (the plain kernel with the plain conversion).
std::vector<Form> formsHere()
{
    std::vector<Form> forms;
    for (const CpuForm<PreciseKernel>& kernel : test::runnableForms(preciseKernelForms())) {
        // The level is found from the kernel's name. A name that does not parse as a level counts
        // as plain, so it is paired only with conversions whose needs the plain level covers.
        const uint32_t level = cpuLevelFeatures(parseCpuLevel(kernel.name).value_or(CpuLevel::plain));
        PreciseConversion conversion = convertPrecisePlain;
        // The last conversion whose needs all lie within the level wins, so the choice depends on
        // the order of the list. With needs 0b110 and level 0b011, the bit 0b100 is left over and
        // that form is passed over.
        for (const CpuForm<PreciseConversion>& c : test::runnableForms(preciseConversionForms())) {
            if ((c.needs & ~level) == 0) conversion = c.form;
        }
        forms.push_back({kernel.name, kernel.form, conversion});
    }
    return forms;
}

// Decodes a whole stream with the given pair of forms, then selects the default pair again. Pass
// restoreLoad as false when the caller has already put something into the library state, such as
// equaliser gains, that a reset would wipe out.
test::DecodeResult decodePrecise(const std::vector<uint8_t>& bytes, SampleFormat format, const Form& form,
                                 int32_t selection = 2, bool halfRate = false, bool restoreLoad = true)
{
    // Selected after the reset, which puts back the forms picked at load.
    if (restoreLoad) restoreLoadState();
    selectPreciseKernel(form.kernel);
    selectPreciseConversion(form.conversion);
    test::DecodeOptions options;
    options.precise = true;
    options.preciseFormat = static_cast<int32_t>(format);
    options.channelSelection = selection;
    options.halfRate = halfRate;
    // The reset was either done above or left out on purpose. Another one inside the harness would
    // put back the load-time forms and undo the two selections.
    options.restoreLoad = false;
    test::DecodeResult result = test::decodeStream(bytes, options);
    // The selection is made for the whole process, not for one decode, so without these two calls
    // later tests would run on this form.
    selectPreciseKernel(defaultPreciseKernel());
    selectPreciseConversion(defaultPreciseConversion());
    return result;
}

struct PinnedOutput {
    const char* stream;
    SampleFormat format;
    size_t values;
    uint64_t checksum;
};

// GoogleTest accepts only letters, digits and underscores in parameter names, hence the
// replacement. The first bench entry becomes "music_128k_joint_mp3_s16". The format suffix keeps
// the three entries of one stream distinct.
std::string pinnedName(const ::testing::TestParamInfo<PinnedOutput>& info)
{
    std::string name = info.param.stream;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    // Indexed by the enumerator's value, so the order here must follow that of SampleFormat.
    const char* formats[] = {"s16", "s24", "f32"};
    return name + "_" + formats[static_cast<int>(info.param.format)];
}

class PreciseBenchStreams : public ::testing::TestWithParam<PinnedOutput> {};

TEST_P(PreciseBenchStreams, EveryFormGivesThePinnedOutput)
{
    const PinnedOutput& pinned = GetParam();
    // An empty string means the stream is present. Otherwise the text gives the reason shown for
    // the skip.
    const std::string absence = test::benchStreamAbsence(pinned.stream);
    if (!absence.empty()) GTEST_SKIP() << absence;
    const std::vector<uint8_t> bytes = test::readPinnedBenchStream(pinned.stream);
    ASSERT_FALSE(bytes.empty());
    // Each form decodes the stream afresh and is held to the same pinned values, which also proves
    // the forms equal to one another. The checks do not stop the loop, so one run reports every
    // form that differs, with the checksum it gave.
    for (const Form& form : formsHere()) {
        const test::DecodeResult result = decodePrecise(bytes, pinned.format, form);
        // The 16-bit output arrives in pcm; the 24-bit and float outputs share wide.
        const size_t values = pinned.format == SampleFormat::S16 ? result.pcm.size() : result.wide.size();
        EXPECT_EQ(values, pinned.values) << form.name;
        EXPECT_EQ(outputChecksum(result, pinned.format), pinned.checksum)
            << form.name << std::hex << ": 0x" << outputChecksum(result, pinned.format);
    }
}

// The value counts cover both channels: 10586880 is 2 times 4595 times 1152. They are the same for
// all three formats of a stream, because the format changes how a value is stored and not how many
// there are.
INSTANTIATE_TEST_SUITE_P(
    Streams, PreciseBenchStreams,
    ::testing::Values(PinnedOutput{"music-128k-joint.mp3", SampleFormat::S16, 10586880, 0x4cb824f499a88d99},
                      PinnedOutput{"music-128k-joint.mp3", SampleFormat::S24, 10586880, 0xc296005aff74ff3e},
                      PinnedOutput{"music-128k-joint.mp3", SampleFormat::F32, 10586880, 0x72cb3a2a2d74d4ee},
                      PinnedOutput{"music-320k-stereo.mp3", SampleFormat::S16, 10586880, 0x5cc33d6fa94cc0fd},
                      PinnedOutput{"music-320k-stereo.mp3", SampleFormat::S24, 10586880, 0xf42084dbcaa4a25b},
                      PinnedOutput{"music-320k-stereo.mp3", SampleFormat::F32, 10586880, 0x0a89f228d5d8aba9},
                      PinnedOutput{"music-192k-stereo.mp2", SampleFormat::S16, 10584576, 0x64130b0dcddb12d9},
                      PinnedOutput{"music-192k-stereo.mp2", SampleFormat::S24, 10584576, 0xab4d8ef58ea94d12},
                      PinnedOutput{"music-192k-stereo.mp2", SampleFormat::F32, 10584576, 0xb861d720361727ad}),
    pinnedName);

class PreciseConformanceStreams : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        const std::string path = test::conformanceDir() + "/reference/" + GetParam();
        // A skip in SetUp also keeps the test body from running, so no test sees an empty byte
        // vector on account of an absent file.
        if (!test::fileExists(path)) GTEST_SKIP() << path << " not found";
        bytes = test::readFile(path);
    }
    std::vector<uint8_t> bytes;
    const Form fastest{"fastest", defaultPreciseKernel(), defaultPreciseConversion()};
};

// The integer formats are the float output scaled, clipped and rounded to
// nearest, value for value.
TEST_P(PreciseConformanceStreams, IntegerFormatsAreTheFloatsRounded)
{
    const test::DecodeResult floats = decodePrecise(bytes, SampleFormat::F32, fastest);
    const test::DecodeResult s24 = decodePrecise(bytes, SampleFormat::S24, fastest);
    const test::DecodeResult s16 = decodePrecise(bytes, SampleFormat::S16, fastest);
    // The sizes must agree before the loop, which uses one index for all three outputs. The check
    // for an empty output keeps the loop from passing without comparing anything.
    ASSERT_FALSE(floats.wide.empty());
    ASSERT_EQ(s24.wide.size(), floats.wide.size());
    ASSERT_EQ(s16.pcm.size(), floats.wide.size());
    size_t clipped = 0;
    for (size_t i = 0; i < floats.wide.size(); ++i) {
        float y;
        std::memcpy(&y, &floats.wide[i], sizeof y);
        // Scaling by a power of two in double is exact, so the only rounding is the one in
        // nearbyint, which sends ties to even in the default mode. A float of 1.5/32768 gives 2,
        // and 1.0 scales to 32768 and is clipped to 32767.
        const double at16 = std::nearbyint(std::fmin(std::fmax(double(y) * 32768, -32768), 32767));
        const double at24 = std::nearbyint(std::fmin(std::fmax(double(y) * 8388608, -8388608), 8388607));
        ASSERT_EQ(s16.pcm[i], at16) << "value " << i;
        ASSERT_EQ(static_cast<int32_t>(s24.wide[i]), at24) << "value " << i;
        // Counted for the printed line only. Exactly 1.0 is not counted, although the integer
        // formats clip it.
        clipped += std::fabs(y) > 1.0f;
    }
    std::printf("%s: %zu of %zu float values beyond full scale\n", GetParam(), clipped, floats.wide.size());
}

// Mixed is the average of the stereo decode's channels, left only and right
// only are its channels, half rate its odd outputs, in 16 bits and in float.
TEST_P(PreciseConformanceStreams, SelectionsAndHalfRatePlaceTheStereoDecode)
{
    for (SampleFormat format : {SampleFormat::S16, SampleFormat::F32}) {
        SCOPED_TRACE(static_cast<int>(format));
        // Both formats convert to double without loss, so the comparisons below can ask for exact
        // equality.
        auto values = [&](int32_t selection, bool halfRate) {
            const test::DecodeResult result = decodePrecise(bytes, format, fastest, selection, halfRate);
            std::vector<double> out;
            if (format == SampleFormat::S16) {
                for (int16_t v : result.pcm) out.push_back(v);
            } else {
                for (uint32_t bits : result.wide) {
                    float y;
                    std::memcpy(&y, &bits, sizeof y);
                    out.push_back(y);
                }
            }
            return out;
        };
        const std::vector<double> stereo = values(2, false), left = values(0, false),
                                  right = values(1, false), mixed = values(3, false), half = values(2, true);
        const size_t samples = stereo.size() / 2;
        ASSERT_GT(samples, 0u);
        ASSERT_EQ(left.size(), samples);
        ASSERT_EQ(right.size(), samples);
        ASSERT_EQ(mixed.size(), samples);
        ASSERT_EQ(half.size(), stereo.size() / 2);
        for (size_t k = 0; k < samples; ++k) {
            const double l = stereo[2 * k], r = stereo[2 * k + 1];
            ASSERT_EQ(left[k], l) << k;
            ASSERT_EQ(right[k], r) << k;
            // The float sum is rounded to single precision before it is halved, as float
            // arithmetic does. Integers round down: -3 and 0 average to -1.5 and give -2.
            const double average =
                format == SampleFormat::F32 ? double(float(l) + float(r)) * 0.5 : std::floor((l + r) / 2);
            ASSERT_EQ(mixed[k], average) << k;
        }
        // Output pair k comes from stereo pair 2k + 1: pair 0 from values 2 and 3, pair 1 from
        // values 6 and 7.
        for (size_t k = 0; k < half.size() / 2; ++k) {
            ASSERT_EQ(half[2 * k], stereo[2 * (2 * k + 1)]) << k;
            ASSERT_EQ(half[2 * k + 1], stereo[2 * (2 * k + 1) + 1]) << k;
        }
    }
}

// The equaliser acts before the precise synthesis: gains of 2 in every
// subband double every float output exactly (a power of two commutes with
// every rounding), a gain of 0 silences its subbands.
TEST_P(PreciseConformanceStreams, EqualiserGainsActOnThePreciseSynthesis)
{
    const test::DecodeResult unity = decodePrecise(bytes, SampleFormat::F32, fastest);
    float gains[32];
    for (float& gain : gains) gain = 2.0f;
    // The reset comes first because it sets the gains back to unity. For the same reason the
    // decode that follows is told not to reset.
    restoreLoadState();
    setEqualiserGains(state.synthesis.equaliser, gains);
    const test::DecodeResult doubled = decodePrecise(bytes, SampleFormat::F32, fastest, 2, false, false);
    for (float& gain : gains) gain = 0.0f;
    restoreLoadState();  // a stream reset keeps the history values
    setEqualiserGains(state.synthesis.equaliser, gains);
    const test::DecodeResult silent = decodePrecise(bytes, SampleFormat::F32, fastest, 2, false, false);
    // The zero gains live in the shared library state and would silence later tests.
    restoreLoadState();
    ASSERT_FALSE(unity.wide.empty());
    ASSERT_EQ(doubled.wide.size(), unity.wide.size());
    ASSERT_EQ(silent.wide.size(), unity.wide.size());
    for (size_t i = 0; i < unity.wide.size(); ++i) {
        float a, b, c;
        std::memcpy(&a, &unity.wide[i], 4);
        std::memcpy(&b, &doubled.wide[i], 4);
        std::memcpy(&c, &silent.wide[i], 4);
        ASSERT_EQ(b, 2 * a) << i;
        ASSERT_EQ(c, 0.0f) << i;
    }
}

// Layer II through the block-by-block driver, Layer III through the granule path.
INSTANTIATE_TEST_SUITE_P(Streams, PreciseConformanceStreams,
                         ::testing::Values("l2-fl16.bit", "l3-sin1k0db.bit"), [](const auto& instance) {
                             return std::string(instance.param).substr(0, 7) == "l2-fl16" ? "layer2"
                                                                                          : "layer3";
                         });

}  // namespace
}  // namespace velophon
