// SPDX-License-Identifier: MIT
// The frame decode drivers: values placed per frame, the synthesis plan of
// each channel selection, the end of the stream inside a frame, and the
// front end's handling of patterns, CRC words and the reserved layer code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "boundary/library_state.h"
#include "support/decode_harness.h"

namespace velophon {
namespace {

using test::DecodeOptions;
using test::DecodeResult;
using test::decodeStream;

class BitWriter {
public:
    void put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            bytes_.back() |= static_cast<uint8_t>(((value >> i) & 1) << (7 - used_ % 8));
            ++used_;
        }
    }
    // Ends the frame with zero bytes up to the length its header gives, where
    // the next frame's header belongs.
    std::vector<uint8_t> finish(size_t frameBytes)
    {
        EXPECT_LE(bytes_.size(), frameBytes);
        bytes_.resize(frameBytes, 0);
        return bytes_;
    }

private:
    std::vector<uint8_t> bytes_;
    int used_ = 0;
};

void append(std::vector<uint8_t>& stream, const std::vector<uint8_t>& frame)
{
    stream.insert(stream.end(), frame.begin(), frame.end());
}

// Header from the ID bit on: MPEG-1, the layer, bitrate and rate indices, mode.
void putHeader(BitWriter& w, int layer, bool crc, int bitrateIndex, int rateIndex, int mode)
{
    w.put(0xFFF, 12);
    w.put(1, 1);
    w.put(4 - layer, 2);
    w.put(crc ? 0 : 1, 1);
    w.put(bitrateIndex, 4);
    w.put(rateIndex, 2);
    w.put(0, 2);  // padding, private
    w.put(mode, 2);
    w.put(0, 2);  // mode extension
    w.put(0, 4);  // rights, original, emphasis
}

// A Layer I frame (44.1 kHz, 128 kbit/s: 136 bytes; stereo or single channel) with subband 0 of
// channel 0 and subband 2 of channel 1 coded with 4-bit codes that change
// every time slot; `shift` varies the codes from frame to frame.
std::vector<uint8_t> layer1Frame(int channels, int shift = 0, bool crc = false, bool swapChannels = false)
{
    BitWriter w;
    putHeader(w, 1, crc, 4, 0, channels == 2 ? 0 : 3);
    if (crc) w.put(0xBEEF, 16);
    auto allocation = [&](int c, int s) {
        int coded = swapChannels ? 1 - c : c;
        return (coded == 0 && s == 0) || (coded == 1 && s == 2) ? 3 : 0;
    };
    for (int s = 0; s < 32; ++s) {
        for (int c = 0; c < channels; ++c) w.put(allocation(c, s), 4);
    }
    for (int s = 0; s < 32; ++s) {
        for (int c = 0; c < channels; ++c) {
            if (allocation(c, s)) w.put(swapChannels ? 4 - c : 3 + c, 6);
        }
    }
    for (int slot = 0; slot < 12; ++slot) {
        for (int s = 0; s < 32; ++s) {
            for (int c = 0; c < channels; ++c) {
                int coded = swapChannels ? 1 - c : c;
                if (allocation(c, s)) w.put((slot * (coded ? 5 : 3) + shift) % 16, 4);
            }
        }
    }
    return w.finish(136);
}

// A Layer II frame (44.1 kHz, table 0 at 64 kbit/s per channel: 417 bytes in
// stereo, 208 in one channel) with nothing coded: 88 zero allocation bits per
// channel.
std::vector<uint8_t> silentLayer2Frame(int channels)
{
    BitWriter w;
    putHeader(w, 2, false, channels == 2 ? 8 : 4, 0, channels == 2 ? 0 : 3);
    for (int i = 0; i < 88 * channels; ++i) w.put(0, 1);
    return w.finish(channels == 2 ? 417 : 208);
}

std::vector<uint8_t> repeat(const std::vector<uint8_t>& frame, int count)
{
    std::vector<uint8_t> stream;
    for (int i = 0; i < count; ++i) append(stream, frame);
    return stream;
}

struct PlacementCase {
    int layer;
    int channels;
    bool halfRate;
    int selection;
    int32_t perFrame;
};

TEST(FrameDrivers, ValuesPlacedPerFrame)
{
    const PlacementCase cases[] = {
        {1, 1, false, 2, 384},  {1, 2, false, 2, 768},  {1, 2, false, 0, 384},  {1, 2, false, 1, 384},
        {1, 2, false, 3, 384},  {1, 1, true, 2, 192},   {1, 2, true, 2, 384},   {1, 2, true, 3, 192},
        {2, 1, false, 2, 1152}, {2, 2, false, 2, 2304}, {2, 2, false, 1, 1152}, {2, 2, false, 3, 1152},
        {2, 1, true, 2, 576},   {2, 2, true, 2, 1152},  {2, 2, true, 0, 576},
    };
    for (const PlacementCase& c : cases) {
        std::vector<uint8_t> stream =
            repeat(c.layer == 1 ? layer1Frame(c.channels) : silentLayer2Frame(c.channels), 3);
        DecodeOptions options;
        options.halfRate = c.halfRate;
        options.channelSelection = c.selection;
        DecodeResult result = decodeStream(stream, options);
        EXPECT_EQ(result.frames, 3);
        EXPECT_EQ(result.valuesPerCall, (std::vector<int32_t>{c.perFrame, c.perFrame, c.perFrame, 0}))
            << "layer " << c.layer << ", " << c.channels << " channels, half rate " << c.halfRate
            << ", selection " << c.selection;
    }
}

// Layer I frames that change their channel count: each frame fits the
// channels of the first (mixed into one, or the same samples in both), at
// both rates.
TEST(FrameDrivers, ChannelChangeKeepsTheFirstFramesChannels)
{
    struct Case {
        int first, second;
        bool halfRate;
        int32_t perFrame;
    };
    for (const Case& c :
         {Case{1, 2, false, 384}, Case{2, 1, false, 768}, Case{1, 2, true, 192}, Case{2, 1, true, 384}}) {
        std::vector<uint8_t> stream = repeat(layer1Frame(c.first), 3);
        append(stream, repeat(layer1Frame(c.second, 1), 3));
        DecodeOptions options;
        options.halfRate = c.halfRate;
        const DecodeResult result = decodeStream(stream, options);
        std::vector<int32_t> expected(6, c.perFrame);
        expected.push_back(0);
        EXPECT_EQ(result.valuesPerCall, expected)
            << c.first << " then " << c.second << ", half rate " << c.halfRate;
        if (c.first == 2) {
            for (size_t k = 3 * c.perFrame; k < result.pcm.size(); k += 2)
                ASSERT_EQ(result.pcm[k], result.pcm[k + 1]);
        } else {
            options.channelSelection = 3;
            EXPECT_EQ(result.pcm, decodeStream(stream, options).pcm);
        }
    }
}

class SynthesisPlan : public ::testing::Test {
protected:
    std::vector<uint8_t> stream;

    void SetUp() override
    {
        for (int f = 0; f < 4; ++f) append(stream, layer1Frame(2, f));
    }
    std::vector<int16_t> decode(int selection, bool halfRate = false)
    {
        DecodeOptions options;
        options.channelSelection = selection;
        options.halfRate = halfRate;
        return decodeStream(stream, options).pcm;
    }
};

TEST_F(SynthesisPlan, StereoInterleavesLeftFirst)
{
    std::vector<int16_t> left = decode(0), right = decode(1), stereo = decode(2);
    ASSERT_EQ(stereo.size(), 2 * left.size());
    ASSERT_NE(left, right);
    for (size_t i = 0; i < left.size(); ++i) {
        ASSERT_EQ(stereo[2 * i], left[i]) << i;
        ASSERT_EQ(stereo[2 * i + 1], right[i]) << i;
    }
}

TEST_F(SynthesisPlan, MixedHalvesBothChannels)
{
    std::vector<int16_t> left = decode(0), right = decode(1), mixed = decode(3);
    ASSERT_EQ(mixed.size(), left.size());
    for (size_t i = 0; i < left.size(); ++i) ASSERT_EQ(mixed[i], (left[i] >> 1) + (right[i] >> 1)) << i;
}

// The frames code subbands 0 and 2 only, all below a quarter of the rate,
// so the half-rate synthesis sees the same blocks as the full-rate one.
TEST_F(SynthesisPlan, HalfRateKeepsTheOddOutputs)
{
    for (int selection : {0, 1, 3}) {
        std::vector<int16_t> full = decode(selection), half = decode(selection, true);
        ASSERT_EQ(2 * half.size(), full.size());
        for (size_t m = 0; m < half.size(); ++m) ASSERT_EQ(half[m], full[2 * m + 1]) << m;
    }
    std::vector<int16_t> stereo = decode(2), halfStereo = decode(2, true);
    ASSERT_EQ(2 * halfStereo.size(), stereo.size());
    for (size_t m = 0; m < halfStereo.size() / 2; ++m) {
        ASSERT_EQ(halfStereo[2 * m], stereo[2 * (2 * m + 1)]);
        ASSERT_EQ(halfStereo[2 * m + 1], stereo[2 * (2 * m + 1) + 1]);
    }
}

TEST_F(SynthesisPlan, RightOnlyFiltersOnHistoryZero)
{
    std::vector<int16_t> right = decode(1);
    // History 1 was never used: still at its load position and all zero.
    const SynthesisHistory* history = state.synthesis.polyphase.history;
    EXPECT_EQ(history[1].position, 64);
    EXPECT_EQ(std::count(history[1].values, history[1].values + historySize, 0), historySize);
    EXPECT_LT(std::count(history[0].values, history[0].values + historySize, 0), historySize);

    // The same data as the left channel of a swapped stream, on the same history.
    std::vector<uint8_t> swapped;
    for (int f = 0; f < 4; ++f) append(swapped, layer1Frame(2, f, false, true));
    DecodeOptions leftOnly;
    leftOnly.channelSelection = 0;
    EXPECT_EQ(decodeStream(swapped, leftOnly).pcm, right);
}

TEST_F(SynthesisPlan, OneChannelStreamIsMonoUnderEverySelection)
{
    std::vector<uint8_t> mono;
    for (int f = 0; f < 4; ++f) append(mono, layer1Frame(1, f));
    DecodeOptions options;
    std::vector<int16_t> reference = decodeStream(mono, options).pcm;
    EXPECT_EQ(reference.size(), 4u * 384);
    for (int selection : {0, 1, 3}) {
        options.channelSelection = selection;
        EXPECT_EQ(decodeStream(mono, options).pcm, reference) << selection;
    }
}

TEST(FrameDrivers, CrcWordIsSkippedBeforeTheAudioData)
{
    std::vector<uint8_t> plain, protectedStream;
    for (int f = 0; f < 3; ++f) {
        append(plain, layer1Frame(2, f));
        append(protectedStream, layer1Frame(2, f, true));
    }
    DecodeResult withCrc = decodeStream(protectedStream);
    EXPECT_EQ(state.input.sync.crcWord, 0xBEEFu);
    EXPECT_EQ(withCrc.frames, 3);
    EXPECT_EQ(withCrc.pcm, decodeStream(plain).pcm);
}

TEST(FrameDrivers, LearntPatternPassesOverFramesOfAnotherLayer)
{
    std::vector<uint8_t> stream = layer1Frame(1);
    append(stream, layer1Frame(1, 1));
    append(stream, silentLayer2Frame(1));
    append(stream, layer1Frame(1, 2));
    DecodeResult result = decodeStream(stream);
    EXPECT_EQ(result.frames, 3);
    EXPECT_EQ(result.valuesPerCall, (std::vector<int32_t>{384, 384, 384, 0}));
}

// No frame of the reserved layer code can start a stream, nor belong to one.
TEST(FrameDrivers, ReservedLayerHeaderIsPassedOver)
{
    BitWriter w;
    putHeader(w, 4, false, 4, 0, 0);  // layer code 0 reads as layer 4
    w.put(0xABCD, 16);
    const std::vector<uint8_t> reserved = w.finish(136);
    std::vector<uint8_t> stream = reserved;
    append(stream, layer1Frame(2));
    append(stream, layer1Frame(2, 1));
    append(stream, reserved);
    append(stream, layer1Frame(2, 2));
    DecodeResult result = decodeStream(stream);
    EXPECT_EQ(result.frames, 3);
    EXPECT_EQ(result.valuesPerCall, (std::vector<int32_t>{768, 768, 768, 0}));
}

// Two single-channel Layer II frames at 48 kHz and 56 kbit/s (168 bytes,
// table 0) with only subband 0 coded (3 steps: one 5-bit word per granule),
// the second starting at byte `start` of a stream of exactly 2048 bytes. Its
// granule g's word begins at bit 8 start + 32 + 88 + 2 + 18 + 5g.
std::vector<uint8_t> layer2StreamEndingInGranule(size_t start)
{
    BitWriter w;
    putHeader(w, 2, false, 3, 1, 3);
    w.put(1, 4);  // subband 0: 3 steps
    for (int i = 0; i < 84; ++i) w.put(0, 1);
    w.put(0, 2);  // scfsi 0: three indices
    for (int part = 0; part < 3; ++part) w.put(10, 6);
    for (int g = 0; g < 12; ++g) w.put(g % 27, 5);
    std::vector<uint8_t> frame = w.finish(168);
    std::vector<uint8_t> stream(start - 168, 0);
    append(stream, frame);
    append(stream, frame);
    stream.resize(2048, 0);
    return stream;
}

TEST(FrameDrivers, EndOfStreamInsideLayer2GranuleKeepsTheGranulesBefore)
{
    // The end flag rises when the reader consumes a bit beyond the stream's
    // last byte (bit 16384): from byte 2027 that happens while granule 5's
    // word is read (bits 16381 to 16385), so granules 0..4 stay placed: 15 blocks.
    struct Case {
        bool halfRate;
        int32_t first;
        int32_t values;
    };
    for (Case c : {Case{false, 1152, 15 * 32}, Case{true, 576, 15 * 16}}) {
        DecodeOptions options;
        options.halfRate = c.halfRate;
        DecodeResult result = decodeStream(layer2StreamEndingInGranule(2027), options);
        EXPECT_EQ(result.frames, 1);
        EXPECT_EQ(result.valuesPerCall, (std::vector<int32_t>{c.first, c.values}));
    }
    // One byte earlier the end is met in granule 7; from byte 2023 the last
    // granule's word ends with the stream's last bit, and the frame is whole.
    EXPECT_EQ(decodeStream(layer2StreamEndingInGranule(2026)).valuesPerCall,
              (std::vector<int32_t>{1152, 21 * 32}));
    EXPECT_EQ(decodeStream(layer2StreamEndingInGranule(2023)).valuesPerCall,
              (std::vector<int32_t>{1152, 1152, 0}));
    EXPECT_EQ(decodeStream(layer2StreamEndingInGranule(1000)).valuesPerCall,
              (std::vector<int32_t>{1152, 1152, 0}));
}

}  // namespace
}  // namespace velophon
