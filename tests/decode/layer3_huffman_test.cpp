// SPDX-License-Identifier: MIT
#include "decode/layer3_huffman.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "boundary/library_state.h"
#include "decode/layer3_scale_factor_bands.h"
#include "layer3_reservoir_bits.h"
#include "support/library_reset.h"

namespace velophon {
namespace {

// Checks Huffman decoding at two levels: single codewords through decodeCodeword, and the whole
// spectrum of a granule through decodeSpectrumWithBands. Tests write bits as text into the
// reservoir of the shared library state, decode from there, and compare both the values and the
// number of bits consumed. That count matters as much as the values, since a wrong length would
// misplace whatever is read next. SetUp restores the state before each test, and tests that loop
// over cases reset the reservoir or the state themselves.
class Huffman : public ::testing::Test {
protected:
    void SetUp() override { restoreLoadState(); }
    MainDataReservoir& reservoir = state.input.reservoir;
};

// Spaces in bits only group the digits and do not count in bitsRead.
struct CodewordCase {
    int table;
    const char* bits;
    int32_t v, w, x, y;
    int32_t bitsRead;
};

// Codeword, then for a pair: x extension, x sign, y extension, y sign; for a
// quadruple: the signs of v, w, x, y that are not 0.
TEST_F(Huffman, CodewordsReadTheirExtensionsAndSigns)
{
    // For table 23 the code of (15, 0) takes 9 bits, then 13 linbits add 8191 to 15 and the sign
    // makes it -8206: 9 + 13 + 1 = 23 bits. In the last case x is 15 + 5 = 20 and y is -(15 + 10)
    // = -25, in 4 + 4 + 1 + 4 + 1 = 14 bits.
    const CodewordCase cases[] = {
        {1, "1", 0, 0, 0, 0, 1},
        {1, "01 0", 0, 0, 1, 0, 3},
        {1, "001 1", 0, 0, 0, -1, 4},
        {1, "000 1 0", 0, 0, -1, 1, 5},
        {0, "1111", 0, 0, 0, 0, 0},
        {4, "1111", 0, 0, 0, 0, 0},
        {14, "1111", 0, 0, 0, 0, 0},
        {32, "1", 0, 0, 0, 0, 1},            // table A: four zeros
        {33, "1111", 0, 0, 0, 0, 4},         // table B: inverted bits, no signs
        {33, "0000 1010", -1, 1, -1, 1, 8},  // four ones, four signs
        {33, "1101 1", 0, 0, -1, 0, 5},
        {23, "000001100 1111111111111 1", 0, 0, -8206, 0, 23},  // (15, 0), 13 linbits
        {23, "000010001 0000000000001 0", 0, 0, 0, 16, 23},     // (0, 15)
        {16, "000001100 1 0", 0, 0, 16, 0, 11},                 // one linbit
        {24, "0011 0101 0 1010 1", 0, 0, 20, -25, 14},          // (15, 15), 4 linbits each
    };
    for (const CodewordCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "table " << c.table << " bits " << c.bits);
        // Without the reset, bitsConsumed would carry over the bits of the earlier cases.
        reservoir.reset();
        test::storeBits(std::string(c.bits) + " 00000000 00000000 00000000 00000000");
        const DecodedValues decoded = decodeCodeword(state, huffmanTables[c.table]);
        EXPECT_EQ(decoded.v, c.v);
        EXPECT_EQ(decoded.w, c.w);
        EXPECT_EQ(decoded.x, c.x);
        EXPECT_EQ(decoded.y, c.y);
        EXPECT_EQ(reservoir.bitsConsumed(), c.bitsRead);
    }
}

// Every codeword of the standard's list decodes to its value in exactly its
// length (checks the generated trees and descriptors against the source).
TEST_F(Huffman, EveryListedCodewordDecodesToItsValue)
{
    const std::string path = std::string(VELOPHON_SOURCE_DIR) + "/../shared/iso-tables/huffman.txt";
    std::ifstream file(path);
    // The list lies outside the source directory, so its absence skips the test rather than
    // failing it.
    if (!file) GTEST_SKIP() << "no code list at " << path;

    int table = -1;
    int checked = 0;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        // A header line selects the table for the code lines that follow it, and its fields are
        // compared with the descriptor at once.
        if (first == "table") {
            int xLength, yLength, linbits;
            fields >> table >> xLength >> yLength >> linbits;
            EXPECT_EQ(huffmanTables[table].number, table);
            EXPECT_EQ(huffmanTables[table].xLength, xLength);
            EXPECT_EQ(huffmanTables[table].yLength, yLength);
            EXPECT_EQ(huffmanTables[table].linbits, linbits);
            continue;
        }
        if (first == "quadtable") {
            std::string name;
            fields >> name;
            // The two quadruple tables sit at indices 32 and 33, after the pair tables.
            table = name == "A" ? 32 : 33;
            continue;
        }
        if (first == "no-code" || first == "same-code-as") continue;

        int32_t v = 0, w = 0, x = 0, y = 0;
        int length = 0;
        std::string code;
        // The first field has already been read as text: it is v for a quadruple and x for a pair.
        if (table >= 32) {
            v = std::stoi(first);
            fields >> w >> x >> y >> length >> code;
        } else {
            x = std::stoi(first);
            fields >> y >> length >> code;
        }
        // Positive signs and zero extensions after the codeword.
        const HuffmanTable& descriptor = huffmanTables[table];
        // In a pair table with linbits, a component of 15 is followed by an extension. For (15,
        // 15) with 4 linbits that makes 8 extension bits, and as zeros they leave both values at
        // 15.
        const int extensions =
            table < 32 && descriptor.linbits > 0 ? ((x == 15) + (y == 15)) * descriptor.linbits : 0;
        const int signs = (v != 0) + (w != 0) + (x != 0) + (y != 0);
        reservoir.reset();
        // Ones follow the zeros so that a decoder reading past a short code picks up a negative
        // sign or a larger value instead of a harmless zero.
        test::storeBits(code + std::string(extensions + signs, '0') + std::string(40, '1'));
        const DecodedValues decoded = decodeCodeword(state, descriptor);
        ASSERT_EQ(decoded.x, x) << "table " << table << " code " << code;
        ASSERT_EQ(decoded.y, y) << "table " << table << " code " << code;
        ASSERT_EQ(decoded.v, v) << "table " << table << " code " << code;
        ASSERT_EQ(decoded.w, w) << "table " << table << " code " << code;
        ASSERT_EQ(reservoir.bitsConsumed(), length + extensions + signs)
            << "table " << table << " code " << code;
        ++checked;
    }
    // A list without any code lines would otherwise pass without testing anything.
    EXPECT_GT(checked, 0);
}

// The trees shared by 16..23 and by 24..31 decode those tables' codes.
TEST_F(Huffman, TablesOfOneCodeShareTheirTree)
{
    // Tables of one group can share a tree because their codes are the same and only linbits
    // differ: 16 and 23 both use 000001100 for (15, 0), with 1 and 13 linbits.
    for (int table = 17; table <= 23; ++table) EXPECT_EQ(huffmanTables[table].tree, huffmanTables[16].tree);
    for (int table = 25; table <= 31; ++table) EXPECT_EQ(huffmanTables[table].tree, huffmanTables[24].tree);
    EXPECT_EQ(huffmanTables[16].treeLength, 511);
    EXPECT_EQ(huffmanTables[24].treeLength, 512);  // one carrier record
}

class SpectrumDecode : public Huffman {
protected:
    GranuleInfo& granule() { return sideInfo.granules[0][0]; }
    // Fills the spectrum with a marker, stores bits, reads scaleFactorBits of
    // them as the scale factors would, and decodes.
    void decode(const std::string& bits, int32_t scaleFactorBits = 0)
    {
        // The marker makes a position that decoding leaves unwritten appear as 99 in nonZero.
        for (int32_t& value : values()) value = 99;
        test::storeBits(bits + std::string(2048, '0'));
        // The start is taken before the scale factor bits, because part23Length counts those bits
        // together with the Huffman data.
        const int32_t partStart = reservoir.bitsConsumed();
        reservoir.getBits(static_cast<uint32_t>(scaleFactorBits));
        decodeSpectrumWithBands(state, sideInfo, 0, 0, partStart, scaleFactorBands[0]);
    }
    int32_t (&values())[576] { return state.decode.layer3.quantized.values; }
    // Positions with a value other than 0, as position:value.
    std::string nonZero()
    {
        std::ostringstream out;
        for (int i = 0; i < 576; ++i) {
            if (values()[i] != 0) out << i << ":" << values()[i] << " ";
        }
        return out.str();
    }
    static std::string repeat(const std::string& bits, int count)
    {
        std::string out;
        for (int i = 0; i < count; ++i) out += bits;
        return out;
    }
    SideInfo sideInfo;
};

TEST_F(SpectrumDecode, NoBigValuesAndNoBitsLeftGivesSilence)
{
    // The scale factors use up all 10 bits, so the 0101 behind them lies outside the budget and
    // must not be read as a quadruple.
    granule().part23Length = 10;
    decode("1010101010 0101", 10);
    EXPECT_EQ(nonZero(), "");
    EXPECT_EQ(reservoir.bitsConsumed(), 10);
}

TEST_F(SpectrumDecode, UnusedBitsAtTheEndAreSkipped)
{
    // Long granule at 44.1 kHz: region 0 is long band 0 (lines 0..3), coded
    // with table 1; the rest of the big values use table 0. Seven bits unused.
    granule().bigValues = 288;
    granule().tableSelect[0] = 1;
    granule().part23Length = 14;
    decode("010 001 1 0000000");
    EXPECT_EQ(nonZero(), "0:1 3:-1 ");
    EXPECT_EQ(reservoir.bitsConsumed(), 14);
}

TEST_F(SpectrumDecode, QuadrupleEndingTwoBitsPastTheGranuleIsDropped)
{
    granule().count1TableSelect = 1;
    // The first quadruple ends at bit 5, inside the budget of 8, so a second one is started. It
    // ends at bit 10, so its values are discarded and the reader goes back to bit 8.
    granule().part23Length = 8;
    decode("1110 1   0111 1");  // (0, 0, 0, -1), then (-1, 0, 0, 0) ends at bit 10
    EXPECT_EQ(nonZero(), "3:-1 ");
    EXPECT_EQ(reservoir.bitsConsumed(), 8);
}

TEST_F(SpectrumDecode, ScaleFactorsPastTheBudgetLeaveTheStartAtZero)
{
    granule().part23Length = 10;
    // Twenty bits are read against a budget of 10, so the reader has to move back to the end of
    // the granule's part.
    decode(repeat("1", 20), 20);
    EXPECT_EQ(nonZero(), "");
    EXPECT_EQ(reservoir.bitsConsumed(), 10);
}

struct RegionCase {
    const char* name;
    uint32_t shortBlocks;
    uint32_t region0Count, region1Count;
    uint32_t bigValues;
    uint32_t tableSelect[3];
    const char* bits;
    const char* expected;
};

// A pair coded with table 1 as "010" is (1, 0); table 0 reads nothing. The
// table of each pair follows from its position alone.
TEST_F(SpectrumDecode, RegionBoundariesChooseTheTables)
{
    // The region counts hold one less than the number of bands. With 0 and 1, region 0 is band 0,
    // region 1 is bands 1 and 2, and region 2 starts at band 3. With 15 and 7 the first two
    // regions would span 16 + 8 = 24 bands, more than the 22 there are, so region 2 is never
    // reached.
    const RegionCase cases[] = {
        {"short: region 1 from line 36", 1, 0, 0, 19, {0, 1, 1}, "010", "36:1 "},
        {"long: regions at band starts 4 and 8", 0, 0, 0, 6, {0, 1, 0}, "010 010", "4:1 6:1 "},
        {"long: region 2 from band 3 (line 12)", 0, 1, 0, 7, {0, 0, 1}, "010", "12:1 "},
        {"region 2 past the last band is never used", 0, 15, 7, 288, {0, 0, 1}, "", ""},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so each case has to restore the state itself.
        restoreLoadState();
        granule() = GranuleInfo{};
        granule().windowSwitching = c.shortBlocks;
        granule().blockType = c.shortBlocks ? 2 : 0;
        granule().region0Count = c.region0Count;
        granule().region1Count = c.region1Count;
        granule().bigValues = c.bigValues;
        for (int k = 0; k < 3; ++k) granule().tableSelect[k] = c.tableSelect[k];
        const std::string bits = c.bits;
        granule().part23Length = 0;
        // The budget is exactly the listed digits; spaces are left out.
        for (char ch : bits) granule().part23Length += (ch == '0' || ch == '1');
        // The filler consists of valid table 1 pairs, so a pair wrongly given table 1 decodes as
        // (1, 0) and shows up in the result.
        decode(bits + repeat("010", 400));
        EXPECT_EQ(nonZero(), c.expected);
        EXPECT_EQ(reservoir.bitsConsumed(), static_cast<int32_t>(granule().part23Length));
    }
}

TEST_F(SpectrumDecode, BigValuesBeyondTheSpectrumAreReadButNotStored)
{
    // 300 pairs make 600 values for 576 lines. The last 12 pairs are still read, so 900 bits are
    // consumed, but their values must go nowhere.
    granule().bigValues = 300;
    granule().tableSelect[0] = granule().tableSelect[1] = granule().tableSelect[2] = 1;
    granule().part23Length = 300 * 3;
    // The block is cleared first so that a surplus value written into it can be seen afterwards.
    for (float& value : state.decode.layer3.gatherBlock) value = 0.0f;
    decode(repeat("010", 300));
    for (int i = 0; i < 576; i += 2) ASSERT_EQ(values()[i], 1) << i;
    EXPECT_EQ(reservoir.bitsConsumed(), 900);
    for (float value : state.decode.layer3.gatherBlock) EXPECT_EQ(value, 0.0f);
}

TEST_F(SpectrumDecode, QuadrupleStartedAt574KeepsOnlyTwoValues)
{
    granule().bigValues = 287;  // table 0: no bits
    granule().count1TableSelect = 1;
    granule().part23Length = 8;
    decode("0000 0000");
    EXPECT_EQ(nonZero(), "574:1 575:1 ");
    EXPECT_EQ(reservoir.bitsConsumed(), 8);
    for (float value : state.decode.layer3.gatherBlock) EXPECT_EQ(value, 0.0f);
}

TEST_F(SpectrumDecode, CountOneRegionRunsUntilTheBudgetIsSpent)
{
    granule().bigValues = 1;
    granule().tableSelect[0] = 1;
    granule().part23Length = 3 + 1 + 1 + 5;
    // Table A: "1" is four zeros, "0111" is (1, 0, 0, 0); more quadruples
    // would follow if the budget allowed.
    decode("010  1  1  0111 0  " + repeat("0", 20));
    EXPECT_EQ(nonZero(), "0:1 10:1 ");
    EXPECT_EQ(reservoir.bitsConsumed(), 10);
}

}  // namespace
}  // namespace velophon
