// SPDX-License-Identifier: MIT
#include "playback/echo.h"

#include <gtest/gtest.h>

#include <vector>

#include "boundary/library_state.h"
#include "playback/buffer_fill.h"
#include "playback/output_ring.h"
#include "playback_fixture.h"

namespace velophon {
namespace {

using test::PlaybackTest;
using test::testFrames;

using Echo = PlaybackTest;

// Checks the echo, a history of nine slots into which echoStore puts half of a unit and from which
// echoMix adds a slot to a later unit. Each call that does something moves its own index one slot
// on, so the distance between write and read index is the delay in units. Stereo pairs are
// exchanged on the way. Some tests set the indices here and call the two functions directly;
// others go through setEchoDelay and fillSlot, which apply the echo while decoding.
void setIndices(int32_t write, int32_t read)
{
    state.playback.echo.echoWriteIndex = write;
    state.playback.echo.echoReadIndex = read;
}

TEST_F(Echo, DelayOneOnConstantStereoUnits)
{
    // Write starts at 1 and read at 0. The first unit is mixed with the empty slot 0 and stays as
    // it was; the second is mixed with slot 1, the halved first unit.
    setEchoDelay(1);
    testFrames.pattern = [](int64_t index) { return static_cast<int16_t>(index % 2 ? -1000 : 1000); };
    state.playback.feeder.framesPerBuffer = 2;
    ASSERT_EQ(fillSlot(slotArea(0)), 1);
    const int16_t* values = slotArea(0);
    for (int i = 0; i < 2304; i += 2) {
        ASSERT_EQ(values[i], 1000) << i;
        ASSERT_EQ(values[i + 1], -1000) << i;
    }
    // The exchange decides the sign: 1000 + (-1000 / 2) = 500 on the left. Without it the left
    // value would be 1500.
    for (int i = 2304; i < 4608; i += 2) {
        ASSERT_EQ(values[i], 500) << i;
        ASSERT_EQ(values[i + 1], -500) << i;
    }
    EXPECT_EQ(state.playback.echo.echoWriteIndex.load(), 3);
    EXPECT_EQ(state.playback.echo.echoReadIndex.load(), 2);
}

TEST_F(Echo, StoreHalvesAndExchangesMixSaturates)
{
    struct Case {
        int16_t stored[2];   // the pair passed to echoStore
        int16_t current[2];  // the pair echoMix adds to
        int16_t mixed[2];
    };
    const Case cases[] = {
        {{-3, 3}, {0, 0}, {1, -2}},            // halving rounds toward minus infinity
        {{0, 32000}, {32767, 0}, {32767, 0}},  // 32767 + 16000 saturates
        {{-2, 0}, {0, -32768}, {0, -32768}},   // -32768 + -1 saturates
        {{-32768, 32767}, {-100, 100}, {16283, -16284}},
    };
    for (const Case& c : cases) {
        // With both indices on the same slot, the mix reads back what the store has just written.
        // In the last case the pair is halved to -16384 and 16383 and exchanged, giving -100 +
        // 16383 = 16283 and 100 - 16384 = -16284.
        setIndices(0, 0);
        echoStore(c.stored, 2);
        std::vector<int16_t> current{c.current[0], c.current[1]};
        echoMix(current.data(), 2);
        EXPECT_EQ(current[0], c.mixed[0]) << c.stored[0] << "," << c.stored[1];
        EXPECT_EQ(current[1], c.mixed[1]) << c.stored[0] << "," << c.stored[1];
    }
}

// The 4-byte formats: 24-bit values halve toward minus infinity and saturate
// at the 24-bit range, floats halve exactly and are not limited; both
// exchange the pair as the 16-bit echo does.
TEST_F(Echo, WideFormatsStoreHalvesAndExchangeMixSaturatesOnlyIntegers)
{
    struct IntegerCase {
        int32_t stored[2], current[2], mixed[2];
    };
    // The same cases as for 16 bits at the 24-bit limits. In the last one 8388607 halves to
    // 4194303, and -100 + 4194303 = 4194203.
    const IntegerCase integers[] = {
        {{-3, 3}, {0, 0}, {1, -2}},
        {{0, 8000000}, {8388607, 0}, {8388607, 0}},
        {{-2, 0}, {0, -8388608}, {0, -8388608}},
        {{-8388608, 8388607}, {-100, 100}, {4194203, -4194204}},
    };
    for (const IntegerCase& c : integers) {
        setIndices(0, 0);
        echoStoreWide(SampleFormat::S24, c.stored, 2);
        int32_t current[2] = {c.current[0], c.current[1]};
        echoMixWide(SampleFormat::S24, current, 2);
        EXPECT_EQ(current[0], c.mixed[0]) << c.stored[0] << "," << c.stored[1];
        EXPECT_EQ(current[1], c.mixed[1]) << c.stored[0] << "," << c.stored[1];
    }
    struct FloatCase {
        float stored[2], current[2], mixed[2];
    };
    // Halves and sums of these values are exact in binary, so they can be compared for equality.
    // In the second case 3.0 halves to 1.5 and crosses over: -1.0 + 1.5 = 0.5.
    const FloatCase floats[] = {
        {{-0.75f, 0.25f}, {0.0f, 0.0f}, {0.125f, -0.375f}},
        {{3.0f, 1.0f}, {1.0f, -1.0f}, {1.5f, 0.5f}},  // beyond full scale, not clipped
    };
    for (const FloatCase& c : floats) {
        setIndices(0, 0);
        echoStoreWide(SampleFormat::F32, c.stored, 2);
        float current[2] = {c.current[0], c.current[1]};
        echoMixWide(SampleFormat::F32, current, 2);
        EXPECT_EQ(current[0], c.mixed[0]) << c.stored[0] << "," << c.stored[1];
        EXPECT_EQ(current[1], c.mixed[1]) << c.stored[0] << "," << c.stored[1];
    }
}

TEST_F(Echo, MonoOutputStoresWithoutExchange)
{
    const int16_t unit[4] = {10, 20, 30, 41};
    struct Case {
        int32_t monoOutput;
        int16_t expected[4];
    };
    // monoOutput clear with a one-channel stream: each echoed value comes from its neighbour.
    const Case cases[] = {{1, {5, 10, 15, 20}}, {0, {10, 5, 20, 15}}};
    for (const Case& c : cases) {
        state.synthesis.channelSelect.monoOutput = c.monoOutput;
        setIndices(0, 0);
        echoStore(unit, 4);
        // Mixing into zeros leaves the bare echo. The odd 41 gives 20, as the half is rounded down
        // here too.
        int16_t mixed[4] = {};
        echoMix(mixed, 4);
        EXPECT_EQ(std::vector<int16_t>(mixed, mixed + 4), std::vector<int16_t>(c.expected, c.expected + 4))
            << "monoOutput " << c.monoOutput;
    }
}

// The echo works on pairs, so a unit of 0 or 1 values has nothing to store or add. Neither index
// moves, which keeps the delay as it was.
TEST_F(Echo, UnitsOfFewerThanTwoValuesChangeNothing)
{
    setIndices(3, 1);
    int16_t values[2] = {1000, 1000};
    for (int32_t n : {0, 1}) {
        echoStore(values, n);
        echoMix(values, n);
    }
    EXPECT_EQ(state.playback.echo.echoWriteIndex.load(), 3);
    EXPECT_EQ(state.playback.echo.echoReadIndex.load(), 1);
    EXPECT_EQ(values[0], 1000);
    // A store that had gone through would have left 500 here.
    EXPECT_EQ(state.playback.echo.echoHistory[3][0], 0);
}

TEST_F(Echo, ShorterUnitAddsOnlyItsLengthAndOddCountsStopAtThePair)
{
    // Delay of one unit: the first unit lands in slot 1 as 2304 values of 100 and is itself mixed
    // with the empty slot 0. The second then reads slot 1, but takes only the 1152 values that
    // make whole pairs of its 1153.
    setIndices(1, 0);
    std::vector<int16_t> first(2304, 200);
    echoStore(first.data(), 2304);
    echoMix(first.data(), 2304);
    std::vector<int16_t> second(1153 + 1, 0);
    second.back() = 7;  // beyond the unit: untouched
    echoStore(second.data(), 1153);
    echoMix(second.data(), 1153);
    for (int i = 0; i < 1152; ++i) ASSERT_EQ(second[i], 100) << i;
    EXPECT_EQ(second[1152], 0) << "the odd last value is not echoed";
    EXPECT_EQ(second[1153], 7);
    // A short unit takes up a whole slot, so both indices have moved on by two.
    EXPECT_EQ(state.playback.echo.echoWriteIndex.load(), 3);
    EXPECT_EQ(state.playback.echo.echoReadIndex.load(), 2);
}

// The slots are 0 to 8. Two rounds take the write index from 8 to 0 to 1 and the read index from 7
// to 8 to 0, so the distance of one is kept across the wrap.
TEST_F(Echo, IndicesWrapAfterTheNinthSlot)
{
    setIndices(8, 7);
    int16_t values[2] = {2, 2};
    echoStore(values, 2);
    echoMix(values, 2);
    echoStore(values, 2);
    echoMix(values, 2);
    EXPECT_EQ(state.playback.echo.echoWriteIndex.load(), 1);
    EXPECT_EQ(state.playback.echo.echoReadIndex.load(), 0);
}

TEST_F(Echo, DelaySettingClampsAndClearsTheHistory)
{
    struct Case {
        int32_t units;
        int32_t writeIndex;
        bool active;
    };
    // Eight is the longest delay nine slots allow: at nine the write index would be back on the
    // slot being read. Negative values count as 0, which turns the echo off. The smallest int is
    // written as a difference because 2147483648 does not fit in an int.
    const Case cases[] = {{0, 0, false},
                          {1, 1, true},
                          {8, 8, true},
                          {9, 8, true},
                          {12, 8, true},
                          {-1, 0, false},
                          {-2147483647 - 1, 0, false}};
    for (const Case& c : cases) {
        state.playback.echo.echoHistory[4][100] = 99;
        // The old sample is put into the history without echoStore, so the flag that goes with it
        // is set by hand.
        state.playback.echo.historyWritten = true;
        state.playback.echo.echoReadIndex = 5;
        setEchoDelay(c.units);
        EXPECT_EQ(state.playback.echo.echoReadIndex.load(), 0) << c.units;
        EXPECT_EQ(state.playback.echo.echoWriteIndex.load(), c.writeIndex) << c.units;
        EXPECT_EQ(echoActive(), c.active) << c.units;
        EXPECT_EQ(state.playback.echo.echoHistory[4][100], 0) << c.units;
    }
}

// An index outside 0 to 8 makes the call do nothing: no sample is read or written, and the index
// is neither moved nor corrected.
TEST_F(Echo, IndexOutsideTheHistoryIsNeverUsed)
{
    setIndices(-3, 0);
    int16_t values[2] = {1000, 1000};
    echoStore(values, 2);
    EXPECT_EQ(state.playback.echo.echoWriteIndex.load(), -3);
    setIndices(0, 12);
    echoMix(values, 2);
    EXPECT_EQ(values[0], 1000);
    EXPECT_EQ(state.playback.echo.echoReadIndex.load(), 12);
}

TEST_F(Echo, LastPartialUnitOfAStreamIsEchoed)
{
    setEchoDelay(1);
    testFrames.pattern = [](int64_t) { return int16_t{400}; };
    testFrames.framesLeft = 4;
    testFrames.valuesPerCall = 768;       // Layer I stereo frames,
    state.decode.frame.header.layer = 1;  // three to a unit
    state.playback.feeder.framesPerBuffer = 2;
    // The fill returns 0 because the stream ended in it, yet the values placed before the end
    // count. Four frames make one full unit of 3 * 768 = 2304 values and 768 values of the second,
    // where 400 + 200 = 600.
    EXPECT_EQ(fillSlot(slotArea(0)), 0);
    ASSERT_EQ(state.synthesis.cursor.valuesWritten, 4 * 768);
    const int16_t* values = slotArea(0);
    EXPECT_EQ(values[0], 400);
    EXPECT_EQ(values[2303], 400);
    // The stream ends inside the second unit: its 768 values get the echo of the first.
    for (int i = 2304; i < 4 * 768; ++i) ASSERT_EQ(values[i], 600) << i;
}

}  // namespace
}  // namespace velophon
