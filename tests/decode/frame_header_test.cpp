// SPDX-License-Identifier: MIT
#include "decode/frame_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "boundary/library_state.h"
#include "input/frame_check.h"
#include "input/frame_sync.h"
#include "support/fake_stream_test.h"
#include "support/fake_system_layer.h"
#include "support/library_reset.h"

namespace velophon {
namespace {

// Feeds hand-made four-byte headers through sync, parsing and layout derivation, and checks the
// resulting fields, rates, joint bounds and allocation tables. The fixture tests work on the
// shared library state, where the parsed header, the derived layout and the remembered bound layer
// and extension live. The order is fixed: sync must be found before the header is parsed, and the
// layout is computed from the parsed fields. Tests that skip parsing look at load-time values or
// set the fields they need. The frame length test stands apart, with local headers and no stream.
class FrameHeaderTest : public test::FakeStreamTest {
protected:
    void parse(const std::vector<uint8_t>& headerBytes)
    {
        restoreLoadState();
        fake_ = test::FakeSystemLayer{};
        fake_.bind();
        fake_.stream = headerBytes;
        // A fatal assertion leaves this helper but not the calling test, so after a failed sync
        // the caller still compares its expectations with a header that was not parsed.
        ASSERT_EQ(findSync(state.input), 1);
        parseFrameHeader(state);
        deriveFrameLayout(state);
    }
};

TEST_F(FrameHeaderTest, ReadsEveryFieldInStreamOrder)
{
    struct Case {
        std::vector<uint8_t> bytes;
        FrameHeader expected;
    };
    // Layer and protection bits are stored inverted. In the second header, FE ends in 1110: ID 1,
    // layer bits 11 give 4 - 3 = 1, and a clear protection bit means a CRC is present. F7 splits
    // into 1111, 01, 1, 1 and BF into 10, 11, 1, 1, 11.
    const Case cases[] = {
        {{0xFF, 0xFD, 0x80, 0x04}, {1, 2, 0, 8, 0, 0, 0, 0, 0, 0, 1, 0}},
        // Every single-bit field set, CRC present, Layer I.
        {{0xFF, 0xFE, 0xF7, 0xBF}, {1, 1, 1, 15, 1, 1, 1, 2, 3, 1, 1, 3}},
        // ID 0 and the reserved layer code.
        {{0xFF, 0xF1, 0x0A, 0x49}, {0, 4, 0, 0, 2, 1, 0, 1, 0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        parse(c.bytes);
        const FrameHeader& h = state.decode.frame.header;
        const FrameHeader& e = c.expected;
        EXPECT_EQ(h.id, e.id);
        EXPECT_EQ(h.layer, e.layer);
        EXPECT_EQ(h.crcPresent, e.crcPresent);
        EXPECT_EQ(h.bitrateIndex, e.bitrateIndex);
        EXPECT_EQ(h.sampleRateIndex, e.sampleRateIndex);
        EXPECT_EQ(h.paddingBit, e.paddingBit);
        EXPECT_EQ(h.privateBit, e.privateBit);
        EXPECT_EQ(h.mode, e.mode);
        EXPECT_EQ(h.modeExtension, e.modeExtension);
        EXPECT_EQ(h.rightsBit, e.rightsBit);
        EXPECT_EQ(h.originalBit, e.originalBit);
        EXPECT_EQ(h.emphasis, e.emphasis);
        // The whole 32-bit header was consumed.
        EXPECT_EQ(state.input.reader.wordIndex, 1);
        // This also holds for the case with a CRC, so header parsing must leave the CRC word
        // unread.
        EXPECT_EQ(state.input.reader.bitOffset, 0);
    }
}

TEST_F(FrameHeaderTest, LayoutAndTableChoiceFollowRateModeAndSamplingRate)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t channels, subbandLimit, jointBound, allocTableId, kbps, hz;
    };
    // For Layer II the table follows the bitrate per channel and the sampling rate: 192 stereo is
    // 96 per channel, which picks table 1 at 44.1 kHz but table 0 at 48 kHz. A bitrate of 0 (free
    // or forbidden) falls to the small tables, 2 or 3. Without joint stereo the bound equals the
    // limit; with it the bound comes from the extension and is not clamped, hence 16 above a limit
    // of 8.
    const Case cases[] = {
        {"II 44.1 kHz 128 stereo", {0xFF, 0xFD, 0x80, 0x04}, 2, 27, 27, 0, 128, 44100},
        {"II 48 kHz 192 joint, extension 1", {0xFF, 0xFD, 0xA4, 0x50}, 2, 27, 8, 0, 192, 48000},
        {"II 32 kHz 96 stereo", {0xFF, 0xFD, 0x68, 0x00}, 2, 12, 12, 3, 96, 32000},
        {"II 48 kHz 48 single channel", {0xFF, 0xFD, 0x24, 0xC0}, 1, 8, 8, 2, 48, 48000},
        {"II 44.1 kHz 192 stereo", {0xFF, 0xFD, 0xA0, 0x00}, 2, 30, 30, 1, 192, 44100},
        {"II 44.1 kHz 160 stereo", {0xFF, 0xFD, 0x90, 0x00}, 2, 27, 27, 0, 160, 44100},
        {"II 44.1 kHz free format", {0xFF, 0xFD, 0x00, 0x00}, 2, 8, 8, 2, 0, 44100},
        {"II 32 kHz forbidden rate", {0xFF, 0xFD, 0xF8, 0xC0}, 1, 12, 12, 3, 0, 32000},
        {"II 48 kHz 56 single channel", {0xFF, 0xFD, 0x34, 0xC0}, 1, 27, 27, 0, 56, 48000},
        {"II 32 kHz 192 dual channel", {0xFF, 0xFD, 0xA8, 0x80}, 2, 30, 30, 1, 192, 32000},
        {"II 32 kHz 384 joint, extension 3", {0xFF, 0xFD, 0xE8, 0x70}, 2, 30, 16, 1, 384, 32000},
        {"II 48 kHz 32 joint, bound above limit", {0xFF, 0xFD, 0x14, 0x70}, 2, 8, 16, 2, 32, 48000},
        {"I joint, extension 3", {0xFF, 0xFF, 0x80, 0x70}, 2, 32, 16, -1, 256, 44100},
        {"III 44.1 kHz index 14", {0xFF, 0xFB, 0xE0, 0x00}, 2, 32, 32, -1, 320, 44100},
        {"reserved layer, reserved rate", {0xFF, 0xF9, 0x8C, 0xC0}, 1, 32, 32, -1, 0, 0},
    };
    for (const Case& c : cases) {
        parse(c.bytes);
        const FrameLayout& layout = state.decode.frame.layout;
        EXPECT_EQ(layout.channels, c.channels) << c.what;
        EXPECT_EQ(layout.subbandLimit, c.subbandLimit) << c.what;
        EXPECT_EQ(layout.jointBound, c.jointBound) << c.what;
        EXPECT_EQ(layout.allocTableId, c.allocTableId) << c.what;
        // Id -1 marks layers without an allocation table and must not be used as an index.
        if (c.allocTableId >= 0) {
            EXPECT_EQ(layout.allocTable, &layer2AllocTables[c.allocTableId]) << c.what;
        }
        EXPECT_EQ(bitrateKbps(state), c.kbps) << c.what;
        EXPECT_EQ(sampleRateHz(state), c.hz) << c.what;
        EXPECT_EQ(isTwoChannelMode(state.decode.frame.header.mode), c.channels == 2 ? 1 : 0) << c.what;
    }
}

TEST_F(FrameHeaderTest, JointBoundFallsBackToTheRememberedLayerAndExtension)
{
    EXPECT_EQ(jointStereoBound(state, 1, 0), 4);
    EXPECT_EQ(jointStereoBound(state, 4, 2), 12);
    EXPECT_EQ(state.decode.frame.lastBoundLayer, 1);
    EXPECT_EQ(jointStereoBound(state, 3, 3), 16);
    EXPECT_EQ(state.decode.frame.lastBoundLayer, 3);
    EXPECT_EQ(jointStereoBound(state, 0, 1), 4);  // Layer III row
    EXPECT_EQ(jointStereoBound(state, 2, 7), 8);  // last extension 1
    EXPECT_EQ(state.decode.frame.lastBoundExtension, 1);
    EXPECT_EQ(jointStereoBound(state, 2, 2), 12);
    EXPECT_EQ(jointStereoBound(state, 2, -1), 12);
    EXPECT_EQ(state.decode.frame.lastBoundExtension, 2);
}

// Both arguments are out of range and no call came before, so the result shows the load-time
// defaults.
TEST_F(FrameHeaderTest, FirstBoundFallbackIsLayerIIExtension1)
{
    EXPECT_EQ(jointStereoBound(state, 4, 9), 8);
    EXPECT_EQ(state.decode.frame.lastBoundLayer, 2);
    EXPECT_EQ(state.decode.frame.lastBoundExtension, 1);
}

// With no header parsed, mode 0 counts as two channels and rate index 0 as 44100 Hz, while layer 0
// has to yield bitrate 0.
TEST_F(FrameHeaderTest, BeforeAnyHeaderTheParametersAreStereo44100WithoutBitRate)
{
    EXPECT_EQ(state.decode.frame.header.layer, 0);
    EXPECT_EQ(bitrateKbps(state), 0);
    EXPECT_EQ(sampleRateHz(state), 44100);
    EXPECT_EQ(isTwoChannelMode(state.decode.frame.header.mode), 1);
}

TEST_F(FrameHeaderTest, TwoChannelFlagByMode)
{
    const int32_t expected[4] = {1, 1, 1, 0};
    for (int32_t mode = 0; mode < 4; ++mode) {
        state.decode.frame.header.mode = mode;
        EXPECT_EQ(isTwoChannelMode(state.decode.frame.header.mode), expected[mode]) << "mode " << mode;
    }
}

// Rows are indexed by subband and entries by the allocation code read, so a field of n bits
// reaches entry 2^n - 1: 2 bits in row 26 end at entry 3.
TEST_F(FrameHeaderTest, TablesHaveTheirLimitsAndFieldWidths)
{
    const int32_t limits[4] = {27, 30, 8, 12};
    for (int t = 0; t < 4; ++t) EXPECT_EQ(layer2AllocTables[t].subbandLimit, limits[t]);
    const AllocTable& table0 = layer2AllocTables[0];
    EXPECT_EQ(table0.rows[2].fieldBits, 4);
    EXPECT_EQ(table0.rows[3].entries[2].steps, 5u);
    EXPECT_EQ(table0.rows[10].entries[15].steps, 65535u);
    EXPECT_EQ(table0.rows[22].fieldBits, 3);
    EXPECT_EQ(table0.rows[26].fieldBits, 2);
    EXPECT_EQ(table0.rows[26].entries[3].steps, 65535u);
    EXPECT_EQ(layer2AllocTables[1].rows[29].fieldBits, 2);
    EXPECT_EQ(layer2AllocTables[2].rows[1].entries[15].steps, 32767u);
    EXPECT_EQ(layer2AllocTables[3].rows[11].entries[7].steps, 127u);
}

// The decoder's frame length (from the parsed fields) and the sync search's
// (from the header's bits) are one formula: Layer I in 4-byte slots, Layer
// III at the lower rates 576 samples a frame, the others 1152.
TEST(FrameLengths, EveryLayerAndVersionFromFieldsAndFromBits)
{
    struct Case {
        int32_t version, layer, bitrateIndex, sampleRateIndex, padding;
        int32_t bytes;
    };
    const Case cases[] = {
        {1, 3, 9, 0, 0, 417},    // 128 kbit/s, 44.1 kHz
        {1, 3, 9, 0, 1, 418},    // padded
        {1, 1, 12, 1, 1, 388},   // 384 kbit/s, 48 kHz: 96 slots and one
        {1, 2, 14, 2, 0, 1728},  // 384 kbit/s, 32 kHz
        {2, 3, 8, 0, 0, 208},    // 64 kbit/s, 22.05 kHz: 576 samples
        {2, 2, 8, 0, 0, 417},    // 64 kbit/s, 22.05 kHz: 1152 samples
        {2, 1, 4, 0, 0, 136},    // 64 kbit/s, 22.05 kHz
        {25, 3, 1, 2, 0, 72},    // 8 kbit/s, 8 kHz
        {1, 3, 0, 0, 0, 0},      // free format: not in the header
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "version " << c.version << " layer " << c.layer << " index " << c.bitrateIndex);
        FrameHeader header;
        header.version = c.version;
        header.layer = c.layer;
        header.bitrateIndex = c.bitrateIndex;
        header.sampleRateIndex = c.sampleRateIndex;
        header.paddingBit = c.padding;
        EXPECT_EQ(frameBytesOf(header), c.bytes);
        // Version 25 stands for MPEG-2.5, coded 0; code 1 is reserved and not produced here.
        const uint32_t versionBits = c.version == 1 ? 3 : c.version == 2 ? 2 : 0;
        // The first case packs to 0xFFFB9000. Only eleven sync bits are fixed, because MPEG-2.5
        // clears the twelfth.
        const uint32_t bits = 0xFFE00000u | versionBits << 19 | static_cast<uint32_t>(4 - c.layer) << 17 |
                              1u << 16 | static_cast<uint32_t>(c.bitrateIndex) << 12 |
                              static_cast<uint32_t>(c.sampleRateIndex) << 10 |
                              static_cast<uint32_t>(c.padding) << 9;
        EXPECT_EQ(frameLengthOf(bits), c.bytes);
    }
}

}  // namespace
}  // namespace velophon
