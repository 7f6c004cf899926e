#include "decode/layer3_huffman_lookup.h"

#include <gtest/gtest.h>

#include <random>

#include "boundary/library_state.h"
#include "decode/layer3_huffman.h"
#include "decode/layer3_scale_factor_bands.h"
#include "layer3_reservoir_bits.h"

namespace velophon {
namespace {

// Runs the same reservoir contents through both forms and keeps what each
// left behind.
struct ReaderPosition {
    int32_t bitsRead, readPos, bitsLeft;
};

ReaderPosition readerPosition()
{
    const MainDataReservoir& reservoir = state.input.reservoir;
    return {reservoir.bitsRead, reservoir.readPos, reservoir.bitsLeft};
}

struct DecodeRun {
    std::vector<DecodedValues> values;
    std::vector<ReaderPosition> after;
};

DecodeRun decodeAll(const std::vector<uint8_t>& bytes, const std::vector<int>& tables, CodewordDecoder decoder)
{
    restoreLoadState();
    test::storeBytes(bytes);
    DecodeRun run;
    for (int table : tables) {
        run.values.push_back(decoder(huffmanTables[table]));
        run.after.push_back(readerPosition());
    }
    return run;
}

// Random bits through every table, codeword after codeword, across the store's
// seam: the values and every reservoir field match the tree walk at each step.
TEST(HuffmanLookup, MatchesTheTreeWalkOnRandomBits)
{
    std::mt19937 random(2024);
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> bytes(4096 + 600);  // wraps: positions 4096.. overwrite the start
        for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
        // Skewed towards zeros now and then, so long codes and escapes occur.
        if (round % 3 == 1) {
            for (uint8_t& byte : bytes) byte &= static_cast<uint8_t>(random());
        }
        std::vector<int> tables(1500);
        for (int& table : tables) table = static_cast<int>(random() % 34);

        const DecodeRun reference = decodeAll(bytes, tables, decodeCodeword);
        const DecodeRun lookup = decodeAll(bytes, tables, decodeCodewordByLookup);
        for (size_t k = 0; k < tables.size(); ++k) {
            SCOPED_TRACE(testing::Message()
                         << "round " << round << " codeword " << k << " table " << tables[k]);
            ASSERT_EQ(lookup.values[k].v, reference.values[k].v);
            ASSERT_EQ(lookup.values[k].w, reference.values[k].w);
            ASSERT_EQ(lookup.values[k].x, reference.values[k].x);
            ASSERT_EQ(lookup.values[k].y, reference.values[k].y);
            ASSERT_EQ(lookup.after[k].bitsRead, reference.after[k].bitsRead);
            ASSERT_EQ(lookup.after[k].readPos, reference.after[k].readPos);
            ASSERT_EQ(lookup.after[k].bitsLeft, reference.after[k].bitsLeft);
        }
    }
}

// Whole granules with random side information: same spectrum, same end.
TEST(HuffmanLookup, DecodesTheSameSpectraAsTheTreeWalk)
{
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> bytes(1200);
        for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random() & random());
        SideInfo sideInfo;
        GranuleInfo& g = sideInfo.granules[0][0];
        g.part23Length = random() % 4096;
        g.bigValues = random() % 512;
        g.windowSwitching = random() % 2;
        g.blockType = g.windowSwitching ? random() % 4 : 0;
        for (uint32_t& table : g.tableSelect) table = random() % 32;
        g.region0Count = random() % 16;
        g.region1Count = random() % 8;
        g.count1TableSelect = random() % 2;
        const int rate = static_cast<int>(random() % 3);

        int32_t spectra[2][576];
        ReaderPosition after[2];
        const CodewordDecoder decoders[2] = {decodeCodeword, decodeCodewordByLookup};
        for (int form = 0; form < 2; ++form) {
            restoreLoadState();
            test::storeBytes(bytes);
            decodeSpectrumWithBands(sideInfo, 0, 0, 0, scaleFactorBands[rate], decoders[form]);
            std::copy(std::begin(state.decode.layer3.quantized.values),
                      std::end(state.decode.layer3.quantized.values), spectra[form]);
            after[form] = readerPosition();
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        for (int i = 0; i < 576; ++i) ASSERT_EQ(spectra[1][i], spectra[0][i]) << "line " << i;
        ASSERT_EQ(after[1].bitsRead, after[0].bitsRead);
        ASSERT_EQ(after[1].bitsRead, static_cast<int32_t>(g.part23Length));
        ASSERT_EQ(after[1].readPos, after[0].readPos);
        ASSERT_EQ(after[1].bitsLeft, after[0].bitsLeft);
    }
}

TEST(HuffmanLookup, PeekShowsWhatGetBitsReturns)
{
    restoreLoadState();
    std::mt19937 random(5);
    std::vector<uint8_t> bytes(64);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    test::storeBytes(bytes);
    MainDataReservoir& reservoir = state.input.reservoir;
    for (int step = 0; step < 100; ++step) {
        const uint32_t n = 1 + random() % 24;
        const uint32_t peeked = reservoir.peekBits(n);
        ASSERT_EQ(reservoir.getBits(n), peeked) << "step " << step;
        reservoir.rewindBits(static_cast<int32_t>(random() % n));
    }
}

}  // namespace
}  // namespace velophon
