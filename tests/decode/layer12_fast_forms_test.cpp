// SPDX-License-Identifier: MIT
// The decoder's forms of the Layer I and II steps against their plain forms:
// the planned sample reads over random bytes, granule after granule through
// the ring's refills and past the end of the stream, the fused
// dequantisation and scaling of
// both layers on random allocations, codes and scale indices, and all of them
// frame by frame over the conformance streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "boundary/library_state.h"
#include "boundary/stream_reset.h"
#include "decode/frame_header.h"
#include "decode/layer1.h"
#include "decode/layer1_frame_plan.h"
#include "decode/layer2.h"
#include "decode/layer2_allocation.h"
#include "decode/layer2_dequantise_scale.h"
#include "decode/layer2_read_plan.h"
#include "input/bit_reader.h"
#include "input/frame_sync.h"
#include "input/input_ring.h"
#include "input/stream_source.h"
#include "support/cpu_forms.h"
#include "support/decode_harness.h"
#include "support/fake_system_layer.h"
#include "support/library_reset.h"
#include "support/test_files.h"

namespace velophon {
namespace {

struct Layout {
    int32_t channels;
    int32_t tableId;  // Layer II allocation table 0..3
    int32_t jointBound;
};

struct Outcome {
    std::vector<int32_t> codes;  // every granule's sampleCodes, one after another
    int32_t wordIndex;
    int32_t bitOffset;
    uint32_t currentWord;
    uint32_t nextWord;
    int reads;
};

class Layer12SampleReadsTest : public ::testing::TestWithParam<Layout> {
protected:
    void TearDown() override { test::FakeSystemLayer::unbind(); }

    // Runs `read` for `granules` granules over the same bytes and allocation,
    // after `plan` (if any) has seen the allocation once.
    Outcome run(int layer, uint32_t seed, int granules, void (*read)(DecoderInstance&),
                void (*plan)(DecoderInstance&) = nullptr)
    {
        restoreLoadState();
        fake_ = test::FakeSystemLayer{};
        fake_.bind();
        std::mt19937 random(seed);
        fake_.stream.resize(2 * ringBytes + 333);
        for (uint8_t& byte : fake_.stream) byte = static_cast<uint8_t>(random());
        refillInputRing(state.input);
        state.input.reader.primed = 1;
        state.input.reader.reloadPending = 0;
        reloadCache(state.input);
        skipBits(state.input, static_cast<int32_t>(random() % 32));

        const Layout& param = GetParam();
        FrameLayout& layout = state.decode.frame.layout;
        layout.channels = param.channels;
        layout.jointBound = param.jointBound;
        Layer12State& codes = state.decode.layer12;
        if (layer == 2) {
            layout.allocTableId = param.tableId;
            layout.allocTable = &layer2AllocTables[param.tableId];
            layout.subbandLimit = layout.allocTable->subbandLimit;
            // Any value the subband's field can carry, a quarter of them zero.
            for (int c = 0; c < 2; ++c) {
                for (int s = 0; s < layout.subbandLimit; ++s) {
                    const uint32_t values = 1u << layout.allocTable->rows[s].fieldBits;
                    codes.allocation[c][s] = static_cast<uint8_t>(random() % 4 == 0 ? 0 : random() % values);
                }
            }
        } else {
            // Allocation 15 is forbidden and never reaches the sample reads.
            for (int c = 0; c < 2; ++c) {
                for (int s = 0; s < 32; ++s) codes.allocation[c][s] = static_cast<uint8_t>(random() % 15);
            }
        }
        for (int s = param.jointBound; s < 32; ++s) codes.allocation[1][s] = codes.allocation[0][s];

        const auto markUnwritten = [&codes] {
            for (auto& channel : codes.sampleCodes) {
                for (auto& block : channel) {
                    for (int32_t& code : block) code = -7;  // shows a code left unwritten
                }
            }
        };
        // A planned read relies on the plan's zeros for the whole frame: its
        // codes are marked once, before the plan.
        if (plan != nullptr) {
            markUnwritten();
            plan(state);
        }
        Outcome out{};
        for (int g = 0; g < granules; ++g) {
            if (plan == nullptr) markUnwritten();
            read(state);
            const int32_t* first = &codes.sampleCodes[0][0][0];
            out.codes.insert(out.codes.end(), first, first + sizeof codes.sampleCodes / sizeof(int32_t));
        }
        const BitReader& reader = state.input.reader;
        out.wordIndex = reader.wordIndex;
        out.bitOffset = reader.bitOffset;
        out.currentWord = reader.currentWord;
        out.nextWord = reader.nextWord;
        out.reads = fake_.reads;
        return out;
    }

    void compare(int layer, void (*plain)(DecoderInstance&), void (*planned)(DecoderInstance&),
                 void (*plan)(DecoderInstance&))
    {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            // Enough granules to cross both refills and run the ring dry.
            const int granules = layer == 2 ? 40 : 120;
            const Outcome expected = run(layer, seed, granules, plain);
            const Outcome actual = run(layer, seed, granules, planned, plan);
            ASSERT_EQ(actual.codes, expected.codes) << "seed " << seed;
            EXPECT_EQ(actual.wordIndex, expected.wordIndex) << "seed " << seed;
            EXPECT_EQ(actual.bitOffset, expected.bitOffset) << "seed " << seed;
            EXPECT_EQ(actual.currentWord, expected.currentWord) << "seed " << seed;
            EXPECT_EQ(actual.nextWord, expected.nextWord) << "seed " << seed;
            EXPECT_EQ(actual.reads, expected.reads) << "seed " << seed;
        }
    }

    test::FakeSystemLayer& fake_ = test::fakeSystemLayer();
};

TEST_P(Layer12SampleReadsTest, Layer2PlannedReadsMatchFieldByField)
{
    compare(2, readLayer2Samples, readLayer2PlannedSamples, planLayer2Reads);
}

TEST_P(Layer12SampleReadsTest, Layer1PlannedReadsMatchFieldByField)
{
    compare(1, readLayer1Samples, readLayer1PlannedSamples, planLayer1Frame);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Layer12SampleReadsTest,
                         ::testing::Values(Layout{1, 0, 32}, Layout{2, 1, 32}, Layout{2, 0, 8},
                                           Layout{2, 2, 16}, Layout{2, 3, 4}, Layout{2, 1, 30}));

}  // namespace
}  // namespace velophon

namespace velophon {
namespace {

// The fused dequantisation and scaling of Layer II against the plain steps,
// bit for bit: every table, mono and stereo, random allocations and codes
// (also beyond the quantiser's steps).
class Layer2DequantiseFormsTest : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override { restoreLoadState(); }

    // Allocation, codes and the buffer's previous values from seed.
    static void prepare(uint32_t seed)
    {
        std::mt19937 random(seed);
        const Layout& param = GetParam();
        FrameLayout& layout = state.decode.frame.layout;
        layout.channels = param.channels;
        layout.jointBound = param.jointBound;
        layout.allocTableId = param.tableId;
        layout.allocTable = &layer2AllocTables[param.tableId];
        layout.subbandLimit = layout.allocTable->subbandLimit;
        Layer12State& layer = state.decode.layer12;
        for (int c = 0; c < 2; ++c) {
            for (int s = 0; s < 32; ++s) {
                const uint32_t values =
                    s < layout.subbandLimit ? 1u << layout.allocTable->rows[s].fieldBits : 16u;
                layer.allocation[c][s] = static_cast<uint8_t>(random() % 4 == 0 ? 0 : random() % values);
                for (int j = 0; j < 3; ++j) {
                    layer.sampleCodes[c][j][s] = static_cast<int32_t>(random() % 65536);
                    state.synthesis.subbands.values[c][j][s] = static_cast<float>(random() % 2001) - 1000.0f;
                }
            }
        }
        for (auto& channel : layer.scaleIndex) {
            for (auto& part : channel) {
                for (uint8_t& index : part) index = static_cast<uint8_t>(random() % 64);
            }
        }
    }

    static std::vector<uint32_t> bufferBits()
    {
        const auto& values = state.synthesis.subbands.values;
        std::vector<uint32_t> bits(sizeof values / sizeof(uint32_t));
        std::memcpy(bits.data(), &values, sizeof values);
        return bits;
    }
};

TEST_P(Layer2DequantiseFormsTest, FusedPassMatchesDequantiseThenScale)
{
    std::vector<CpuForm<Layer2DequantiseScaleForm>> forms = test::runnableForms(layer2DequantiseScaleForms());
    forms.push_back({"picked", 0, dequantiseScaleLayer2});
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        // Parts 3 and -1 are out of range: the values are dequantised only.
        for (int32_t part : {0, 1, 2, 3, -1}) {
            prepare(seed);
            dequantiseLayer2(state);
            scaleLayer2(state, part);
            const std::vector<uint32_t> expected = bufferBits();
            for (const auto& form : forms) {
                prepare(seed);
                prepareLayer2Scaling(state);
                form.form(state, part);
                ASSERT_EQ(bufferBits(), expected) << form.name << ", seed " << seed << ", part " << part;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Layer2DequantiseFormsTest,
                         ::testing::Values(Layout{1, 0, 32}, Layout{2, 1, 32}, Layout{2, 2, 16},
                                           Layout{2, 3, 4}));

// The planned, fused Layer I pass against dequantiseLayer1 then scaleLayer1,
// bit for bit: every allocation (also the forbidden 15), codes of any 32 bits,
// every scale index, mono and stereo with joint bounds.
class Layer1DequantiseFormsTest : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override { restoreLoadState(); }

    static void prepare(uint32_t seed)
    {
        std::mt19937 random(seed);
        const Layout& param = GetParam();
        FrameLayout& layout = state.decode.frame.layout;
        layout.channels = param.channels;
        layout.jointBound = param.jointBound;
        Layer12State& layer = state.decode.layer12;
        for (int c = 0; c < 2; ++c) {
            for (int s = 0; s < 32; ++s) {
                layer.allocation[c][s] = random() % 4 == 0 ? 0 : static_cast<uint8_t>(random() % 16);
                layer.scaleIndex[c][0][s] = static_cast<uint8_t>(random() % 64);
                state.synthesis.subbands.values[c][0][s] = static_cast<float>(random() % 2001) - 1000.0f;
            }
        }
    }

    // Codes set after the plan: mostly of the subband's width, some of any
    // 32 bits, also where there is no allocation (both forms give +0 there).
    static void setCodes(uint32_t seed)
    {
        std::mt19937 random(seed * 7919u);
        Layer12State& layer = state.decode.layer12;
        for (int c = 0; c < 2; ++c) {
            for (int s = 0; s < 32; ++s) {
                const bool wide = random() % 8 == 0;
                const uint32_t code =
                    static_cast<uint32_t>(wide ? random() : random() % (2u << layer.allocation[c][s]));
                layer.sampleCodes[c][0][s] = static_cast<int32_t>(code);
            }
        }
    }

    static std::vector<uint32_t> bufferBits()
    {
        const auto& values = state.synthesis.subbands.values;
        std::vector<uint32_t> bits(sizeof values / sizeof(uint32_t));
        std::memcpy(bits.data(), &values, sizeof values);
        return bits;
    }
};

TEST_P(Layer1DequantiseFormsTest, FusedPassMatchesDequantiseThenScale)
{
    std::vector<CpuForm<Layer1DequantiseScaleForm>> forms = test::runnableForms(layer1DequantiseScaleForms());
    forms.push_back({"picked", 0, dequantiseScaleLayer1});
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        prepare(seed);
        planLayer1Frame(state);
        setCodes(seed);
        dequantiseLayer1(state);
        scaleLayer1(state);
        const std::vector<uint32_t> expected = bufferBits();
        for (const auto& form : forms) {
            prepare(seed);
            planLayer1Frame(state);
            setCodes(seed);
            form.form(state);
            ASSERT_EQ(bufferBits(), expected) << form.name << ", seed " << seed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Layer1DequantiseFormsTest,
                         ::testing::Values(Layout{1, 0, 32}, Layout{2, 0, 32}, Layout{2, 0, 16},
                                           Layout{2, 0, 4}));

}  // namespace
}  // namespace velophon

namespace velophon {
namespace {

// The stages of one layer as the decoder runs them and as the plain forms do.
struct FrameStages {
    void (*beginFrame)(DecoderInstance& instance);  // after the scale factors; may be nullptr
    void (*readSamples)(DecoderInstance& instance);
    void (*scaleSamples)(DecoderInstance& instance, int32_t part);
};

void plainLayer2Scaling(DecoderInstance&, int32_t part)
{
    dequantiseLayer2(state);
    scaleLayer2(state, part);
}

void planLayer2Frame(DecoderInstance&)
{
    planLayer2Reads(state);
    prepareLayer2Scaling(state);
}

void plainLayer1Scaling(DecoderInstance&, int32_t)
{
    dequantiseLayer1(state);
    scaleLayer1(state);
}

void fusedLayer1Scaling(DecoderInstance&, int32_t)
{
    dequantiseScaleLayer1(state);
}

const FrameStages plainLayer2 = {nullptr, readLayer2Samples, plainLayer2Scaling};
const FrameStages decoderLayer2 = {planLayer2Frame, readLayer2PlannedSamples, dequantiseScaleLayer2};
const FrameStages plainLayer1 = {nullptr, readLayer1Samples, plainLayer1Scaling};
const FrameStages decoderLayer1 = {planLayer1Frame, readLayer1PlannedSamples, fusedLayer1Scaling};

// Every frame's allocation and scale indices and every granule's (time
// slot's) codes and subband values of a whole stream, walked frame by frame
// with the given stages; frames of other layers are passed over.
std::vector<uint32_t> walkStream(const std::vector<uint8_t>& bytes, int32_t layer, const FrameStages& stages)
{
    test::beginStream(bytes);

    std::vector<uint32_t> trace;
    const auto record = [&trace](const void* data, size_t length) {
        const size_t first = trace.size();
        trace.resize(first + length / sizeof(uint32_t));
        std::memcpy(trace.data() + first, data, length);
    };
    while (findFrame(state.input) != 0) {
        parseFrameHeader(state);
        deriveFrameLayout(state);
        if (endOfStreamSeen(state.input.ring)) break;
        if (state.decode.frame.header.crcPresent) readCrcWord(state.input);
        if (state.decode.frame.header.layer != layer) continue;
        if (layer == 2) {
            readLayer2Allocation(state);
            readLayer2ScaleFactors(state);
        } else {
            readLayer1Allocation(state);
            readLayer1ScaleFactors(state);
        }
        const Layer12State& sideInfo = state.decode.layer12;
        record(sideInfo.allocation, sizeof sideInfo.allocation);
        record(sideInfo.scaleIndex, sizeof sideInfo.scaleIndex);
        if (stages.beginFrame != nullptr) stages.beginFrame(state);
        for (int granule = 0; granule < 12; ++granule) {
            stages.readSamples(state);
            stages.scaleSamples(state, granule / 4);
            record(state.decode.layer12.sampleCodes, sizeof state.decode.layer12.sampleCodes);
            record(state.synthesis.subbands.values, sizeof state.synthesis.subbands.values);
        }
        const BitReader& reader = state.input.reader;
        trace.insert(trace.end(),
                     {static_cast<uint32_t>(reader.wordIndex), static_cast<uint32_t>(reader.bitOffset),
                      reader.currentWord, reader.nextWord});
    }
    test::FakeSystemLayer::unbind();
    return trace;
}

class Layer12StreamFormsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(Layer12StreamFormsTest, DecoderStagesMatchPlainStagesFrameByFrame)
{
    const std::string path = test::conformanceDir() + "/reference/" + GetParam() + ".bit";
    if (!test::fileExists(path)) GTEST_SKIP() << "conformance stream " << path << " not found";
    const std::vector<uint8_t> bytes = test::readFile(path);
    const int32_t layer = GetParam()[1] == '1' ? 1 : 2;
    const std::vector<uint32_t> expected = walkStream(bytes, layer, layer == 2 ? plainLayer2 : plainLayer1);
    ASSERT_GT(expected.size(), 0u) << "no frame of layer " << layer << " in " << GetParam();
    const std::vector<uint32_t> actual = walkStream(bytes, layer, layer == 2 ? decoderLayer2 : decoderLayer1);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(actual[i], expected[i]) << "word " << i;
}

INSTANTIATE_TEST_SUITE_P(Streams, Layer12StreamFormsTest,
                         ::testing::Values("l1-fl1", "l1-fl2", "l1-fl3", "l1-fl4", "l1-fl5", "l1-fl6",
                                           "l1-fl7", "l1-fl8", "l2-fl10", "l2-fl11", "l2-fl12", "l2-fl13",
                                           "l2-fl14", "l2-fl15", "l2-fl16"),
                         [](const ::testing::TestParamInfo<const char*>& instance) {
                             std::string name = instance.param;
                             for (char& ch : name) {
                                 if (ch == '-') ch = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace velophon
