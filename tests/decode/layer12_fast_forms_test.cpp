// The decoder's forms of the Layer I and II steps against their plain forms:
// the windowed sample reads over random bytes, granule after granule through
// the ring's refills and past the end of the stream, and the table-driven
// dequantisation on random allocations and codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "boundary/library_state.h"
#include "decode/layer1.h"
#include "decode/layer2.h"
#include "decode/layer2_allocation.h"
#include "input/bit_reader.h"
#include "input/input_ring.h"
#include "support/fake_system_layer.h"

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

    // Runs `read` for `granules` granules over the same bytes and allocation.
    Outcome run(int layer, uint32_t seed, int granules, void (*read)())
    {
        restoreLoadState();
        fake_ = test::FakeSystemLayer{};
        fake_.bind();
        std::mt19937 random(seed);
        fake_.stream.resize(2 * ringBytes + 333);
        for (uint8_t& byte : fake_.stream) byte = static_cast<uint8_t>(random());
        refillInputRing();
        state.input.reader.primed = 1;
        state.input.reader.reloadPending = 0;
        reloadCache();
        skipBits(static_cast<int32_t>(random() % 32));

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
                    codes.allocation[c][s] = random() % 4 == 0 ? 0 : static_cast<uint8_t>(random() % values);
                }
            }
        } else {
            // Allocation 15 is forbidden and never reaches the sample reads.
            for (int c = 0; c < 2; ++c) {
                for (int s = 0; s < 32; ++s) codes.allocation[c][s] = static_cast<uint8_t>(random() % 15);
            }
        }
        for (int s = param.jointBound; s < 32; ++s) codes.allocation[1][s] = codes.allocation[0][s];

        Outcome out{};
        for (int g = 0; g < granules; ++g) {
            for (auto& channel : codes.sampleCodes) {
                for (auto& block : channel) {
                    for (int32_t& code : block) code = -7;  // shows a code left unwritten
                }
            }
            read();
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

    void compare(int layer, void (*plain)(), void (*windowed)())
    {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            // Enough granules to cross both refills and run the ring dry.
            const int granules = layer == 2 ? 40 : 120;
            const Outcome expected = run(layer, seed, granules, plain);
            const Outcome actual = run(layer, seed, granules, windowed);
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

TEST_P(Layer12SampleReadsTest, Layer2WindowedReadsMatchFieldByField)
{
    compare(2, readLayer2SamplesByReader, readLayer2Samples);
}

TEST_P(Layer12SampleReadsTest, Layer1WindowedReadsMatchFieldByField)
{
    compare(1, readLayer1SamplesByReader, readLayer1Samples);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Layer12SampleReadsTest,
                         ::testing::Values(Layout{1, 0, 32}, Layout{2, 1, 32}, Layout{2, 0, 8},
                                           Layout{2, 2, 16}, Layout{2, 3, 4}, Layout{2, 1, 30}));

}  // namespace
}  // namespace velophon

namespace velophon {
namespace {

// The table-driven dequantisation of Layer II against the form that divides
// per subband, bit for bit: every table, mono and stereo, random allocations
// and codes (also beyond the quantiser's steps).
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
                layer.allocation[c][s] = random() % 4 == 0 ? 0 : static_cast<uint8_t>(random() % values);
                for (int j = 0; j < 3; ++j) {
                    layer.sampleCodes[c][j][s] = static_cast<int32_t>(random() % 65536);
                    state.synthesis.subbands.values[c][j][s] = static_cast<float>(random() % 2001) - 1000.0f;
                }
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

TEST_P(Layer2DequantiseFormsTest, DequantiseMatchesSampleBySample)
{
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        prepare(seed);
        dequantiseLayer2BySample();
        const std::vector<uint32_t> expected = bufferBits();
        prepare(seed);
        dequantiseLayer2();
        ASSERT_EQ(bufferBits(), expected) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Layer2DequantiseFormsTest,
                         ::testing::Values(Layout{1, 0, 32}, Layout{2, 1, 32}, Layout{2, 2, 16},
                                           Layout{2, 3, 4}));

}  // namespace
}  // namespace velophon
