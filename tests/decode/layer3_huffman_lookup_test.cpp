// SPDX-License-Identifier: MIT
#include "decode/layer3_huffman_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "boundary/library_state.h"
#include "decode/layer3_huffman.h"
#include "decode/layer3_huffman_subtables.h"
#include "decode/layer3_scale_factor_bands.h"
#include "layer3_random_granule.h"
#include "layer3_reservoir_bits.h"
#include "support/library_reset.h"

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

DecodeRun decodeAll(const std::vector<uint8_t>& bytes, const std::vector<int>& tables,
                    CodewordDecoder decoder)
{
    restoreLoadState();
    test::storeBytes(bytes);
    DecodeRun run;
    for (int table : tables) {
        run.values.push_back(decoder(state, huffmanTables[table]));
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
        g = test::randomHuffmanGranule(random);
        const int rate = static_cast<int>(random() % 3);

        int32_t spectra[2][576];
        ReaderPosition after[2];
        const CodewordDecoder decoders[2] = {decodeCodeword, decodeCodewordByLookup};
        for (int form = 0; form < 2; ++form) {
            restoreLoadState();
            test::storeBytes(bytes);
            decodeSpectrumWithBands(state, sideInfo, 0, 0, 0, scaleFactorBands[rate], decoders[form]);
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

// A code of a table: its bits and the value x * 16 + y its leaf holds.
struct Code {
    std::string bits;
    int32_t value;
};

// Every code of a table, read off its tree.
std::vector<Code> codesOf(const HuffmanTable& table)
{
    std::vector<Code> codes;
    std::vector<std::pair<int32_t, std::string>> open = {{0, ""}};
    while (!open.empty()) {
        const auto [at, bits] = open.back();
        open.pop_back();
        if (table.tree[at][0] == 0) {
            codes.push_back({bits, table.tree[at][1]});
            continue;
        }
        for (uint32_t bit = 0; bit < 2; ++bit)
            open.push_back({huffmanChild(table, at, bit), bits + static_cast<char>('0' + bit)});
    }
    return codes;
}

std::string randomBits(std::mt19937& random, int count)
{
    std::string bits;
    for (int k = 0; k < count; ++k) bits.push_back(static_cast<char>('0' + (random() & 1)));
    return bits;
}

// The code with random bits for exactly the escape extensions and signs
// that follow it.
std::string wholeCodeword(const HuffmanTable& table, const Code& code, std::mt19937& random)
{
    std::string bits = code.bits;
    const int32_t x = code.value >> 4;
    const int32_t y = code.value & 15;
    if (table.number >= quadTableA) {
        for (int k = 3; k >= 0; --k) bits += randomBits(random, (y >> k) & 1);
        return bits;
    }
    for (const auto& [value, largest] : {std::pair{x, table.xLength - 1}, std::pair{y, table.yLength - 1}}) {
        if (table.linbits > 0 && value == largest) bits += randomBits(random, table.linbits);
        bits += randomBits(random, value != 0);
    }
    return bits;
}

// Puts bits into the store from startByte on (wrapping at its end) and the
// reader on their first bit.
void placeBits(int32_t startByte, const std::string& bits)
{
    MainDataReservoir& reservoir = state.input.reservoir;
    const std::vector<uint8_t> bytes = test::packBits(bits);
    for (size_t k = 0; k < bytes.size(); ++k)
        reservoir.store[(startByte + k) & (reservoirSize - 1)] = bytes[k];
    reservoir.readPos = startByte;
    reservoir.bitsLeft = 8;
    reservoir.bitsRead = 8 * startByte;
}

// Every code of every table, followed by random bits for its signs, escape
// extensions and beyond, from every bit position of a byte, at the store's
// start and across its seam: the tables resolve the code (with its signs for
// a quadruple), and the values and the reader's position match the tree walk.
TEST(HuffmanLookup, EveryCodeOfEveryTableMatchesTheTreeWalk)
{
    restoreLoadState();
    std::mt19937 random(31);
    for (int number = 1; number < 34; ++number) {
        const HuffmanTable& table = huffmanTables[number];
        if (table.treeLength == 0) continue;
        for (const Code& entry : codesOf(table)) {
            const std::string& code = entry.bits;
            for (int32_t startByte : {0, reservoirSize - 3}) {
                for (uint32_t offset = 0; offset < 8; ++offset) {
                    SCOPED_TRACE(testing::Message() << "table " << number << " code " << code << " byte "
                                                    << startByte << " offset " << offset);
                    const std::string bits =
                        randomBits(random, static_cast<int>(offset)) + code + randomBits(random, 64);
                    const uint64_t window =
                        std::stoull((code + std::string(64, '0')).substr(0, 64), nullptr, 2);
                    const uint8_t kind = lookUpCode(huffmanLookup().codes[number], window).kind;
                    if (number >= quadTableA) {
                        ASSERT_EQ(kind, lookupComplete);
                    } else {
                        ASSERT_TRUE(kind == lookupComplete || kind == lookupLeaf);
                    }

                    DecodedValues values[2];
                    ReaderPosition after[2];
                    const CodewordDecoder decoders[2] = {decodeCodeword, decodeCodewordByLookup};
                    for (int form = 0; form < 2; ++form) {
                        placeBits(startByte, bits);
                        if (offset > 0) state.input.reservoir.getBits(offset);
                        values[form] = decoders[form](state, table);
                        after[form] = readerPosition();
                    }
                    ASSERT_EQ(values[1].v, values[0].v);
                    ASSERT_EQ(values[1].w, values[0].w);
                    ASSERT_EQ(values[1].x, values[0].x);
                    ASSERT_EQ(values[1].y, values[0].y);
                    ASSERT_EQ(after[1].bitsRead, after[0].bitsRead);
                    ASSERT_EQ(after[1].readPos, after[0].readPos);
                    ASSERT_EQ(after[1].bitsLeft, after[0].bitsLeft);
                }
            }
        }
    }
}

// Runs of whole codewords holding every code of a table once, in random
// orders (so that long escapes meet the reader's buffer at every fill), the
// run wrapping round the store's end or not: the run forms give the tree
// walk's values and leave the reader where it does.
TEST(HuffmanLookup, RunsOfEveryCodeMatchTheTreeWalk)
{
    restoreLoadState();
    std::mt19937 random(47);
    for (int round = 0; round < 4 * 33; ++round) {
        const int number = 1 + round % 33;
        const HuffmanTable& table = huffmanTables[number];
        if (table.treeLength == 0) continue;
        std::vector<Code> codes = codesOf(table);
        std::shuffle(codes.begin(), codes.end(), random);
        std::string bits;
        for (const Code& code : codes) bits += wholeCodeword(table, code, random);
        const uint32_t runBits = static_cast<uint32_t>(bits.size());
        bits += randomBits(random, 64);
        const bool quad = number >= quadTableA;
        const int32_t count = static_cast<int32_t>(codes.size()) * (quad ? 4 : 2);

        for (int32_t startByte : {0, reservoirSize - 50}) {
            SCOPED_TRACE(testing::Message()
                         << "round " << round << " table " << number << " byte " << startByte);
            const uint32_t partEnd = 8 * static_cast<uint32_t>(startByte) + runBits;
            int32_t reference[576] = {};
            placeBits(startByte, bits);
            for (int32_t i = 0; i < count; i += quad ? 4 : 2) {
                const DecodedValues out = decodeCodeword(state, table);
                const int32_t decoded[4] = {out.v, out.w, out.x, out.y};
                std::copy(decoded + (quad ? 0 : 2), decoded + 4, reference + i);
            }
            const ReaderPosition expected = readerPosition();
            ASSERT_EQ(static_cast<uint32_t>(expected.bitsRead), partEnd);

            int32_t lookup[576] = {};
            placeBits(startByte, bits);
            if (quad) {
                ASSERT_EQ(decodeQuadsByLookup(state, table, lookup, 0, partEnd), count);
            } else {
                decodePairsByLookup(state, table, lookup, 0, count);
            }
            for (int32_t i = 0; i < count; ++i) ASSERT_EQ(lookup[i], reference[i]) << "value " << i;
            ASSERT_EQ(readerPosition().bitsRead, expected.bitsRead);
            ASSERT_EQ(readerPosition().readPos, expected.readPos);
            ASSERT_EQ(readerPosition().bitsLeft, expected.bitsLeft);
        }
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
        const uint32_t n = static_cast<uint32_t>(1 + random() % 24);
        const uint32_t peeked = reservoir.peekBits(n);
        ASSERT_EQ(reservoir.getBits(n), peeked) << "step " << step;
        reservoir.rewindBits(static_cast<int32_t>(random() % n));
    }
}

}  // namespace
}  // namespace velophon
