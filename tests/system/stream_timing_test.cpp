// SPDX-License-Identifier: MIT
// Duration and seeking: constant bit rate by frame arithmetic, variable bit
// rate through a Xing table of contents, system streams by proportion.
#include <algorithm>
#include <string>

#include "system_layer_fixture.h"

namespace lombrix_test {
namespace {

using StreamTiming = SystemLayerTest;

// The division drops less than half a microsecond a frame, so even after 1000 frames a time
// computed from this is under half a millisecond early, far less than one frame.
constexpr int64_t frameMicros = 1152LL * 1000000 / 44100;  // one Layer III frame at 44.1 kHz: 26122 us

intptr_t request(intptr_t code, intptr_t argument = 0)
{
    return sysPassThrough(code, argument);
}

// Index of the frame of starts that begins at position, or -1.
int64_t frameAt(const std::vector<size_t>& starts, intptr_t position)
{
    // Only an exact start matches, so a position inside a frame gives -1. So does a negative
    // position, which turns into a huge unsigned value.
    auto it = std::find(starts.begin(), starts.end(), static_cast<size_t>(position));
    return it == starts.end() ? -1 : it - starts.begin();
}

// Builds a frame whose VBRI header states the byte and frame totals, both big-endian: 300 frames
// are stored as 0, 0, 1, 0x2C. No table of contents is written, so it serves for durations, not
// for seeks.
Bytes vbriFrame(uint32_t bytes, uint32_t frames)
{
    Bytes frame = silentLayer3Frame(128);
    const uint8_t fields[18] = {'V',
                                'B',
                                'R',
                                'I',
                                0,
                                1,
                                0,
                                0,
                                0,
                                50,
                                static_cast<uint8_t>(bytes >> 24),
                                static_cast<uint8_t>(bytes >> 16),
                                static_cast<uint8_t>(bytes >> 8),
                                static_cast<uint8_t>(bytes),
                                static_cast<uint8_t>(frames >> 24),
                                static_cast<uint8_t>(frames >> 16),
                                static_cast<uint8_t>(frames >> 8),
                                static_cast<uint8_t>(frames)};
    // A VBRI header starts 32 bytes after the 4-byte frame header whatever the channel mode, hence
    // 36.
    std::copy(fields, fields + 18, frame.begin() + 36);
    return frame;
}

TEST_F(StreamTiming, DurationFromTheVbrHeaderOrTheBitRate)
{
    const Bytes cbr = layer3Stream({128}, 300);
    // The first 200 frames are at 32 kbit/s and the rest at 320, so an estimate from the first
    // frame would give about 31 seconds instead of 7.8.
    const Bytes vbr = concat({layer3Stream({32}, 200), layer3Stream({320}, 100)});
    struct Case {
        const char* name;
        Bytes file;
        // Without a VBR header the time is bits over bit rate, and kbit/s is the same as bits per
        // millisecond, hence size * 8 / 128. With one it is 300 frames of 1152 samples, 7836 ms;
        // the frame that carries the header is not counted.
        intptr_t expectedMs;
    } cases[] = {
        {"cbr-estimate", cbr, static_cast<intptr_t>(cbr.size() * 8 / 128)},
        {"cbr-tagged", concat({id3v2Tag(Bytes(5000, 0)), cbr, id3v1Tag()}),
         static_cast<intptr_t>(cbr.size() * 8 / 128)},
        {"info", concat({xingFrame(cbr, false, "Info"), cbr}), 300 * 1152 * 1000 / 44100},
        {"xing", concat({xingFrame(vbr, true), vbr}), 300 * 1152 * 1000 / 44100},
        {"vbri", concat({vbriFrame(static_cast<uint32_t>(vbr.size()), 300), vbr}), 300 * 1152 * 1000 / 44100},
        {"no-frames", Bytes(4000, 0x20), -1},
    };
    for (const Case& c : cases) {
        // The open must succeed for the file without frames too; only its duration is unknown, and
        // answered as -1.
        ASSERT_GT(sysOpenStream(dir.write(c.name, c.file).c_str(), 0), 0) << c.name;
        EXPECT_EQ(request(LOMBRIX_REQUEST_DURATION_MS), c.expectedMs) << c.name;
        sysCloseStream();
    }
    EXPECT_EQ(request(LOMBRIX_REQUEST_DURATION_MS), -1) << "nothing open: a fed stream";
}

TEST_F(StreamTiming, ConstantBitRateSeeksToTheFrameHoldingTheTime)
{
    const Bytes cbr = layer3Stream({128}, 300);  // padded frames: 417 and 418 bytes
    const std::vector<size_t> starts = frameStarts(cbr);
    ASSERT_EQ(starts.size(), 300u);
    // The tag shows that positions count from the first audio byte and not from the start of the
    // file: they are looked up below in starts, which was taken from the bare audio.
    ASSERT_GT(sysOpenStream(dir.write("cbr", concat({id3v2Tag(Bytes(700, 0xFF)), cbr})).c_str(), 0), 0);
    EXPECT_EQ(request(LOMBRIX_REQUEST_AUDIO_BYTES), static_cast<intptr_t>(cbr.size()));

    // 26 and 27 ms lie on either side of the first frame boundary at 26.122 ms, so they must land
    // on frames 0 and 1. 7810 ms falls just before the last frame and lands on frame 298.
    for (intptr_t ms : {1, 26, 27, 1000, 2500, 4321, 7000, 7810}) {
        const intptr_t reached = request(LOMBRIX_REQUEST_SEEK_MS, ms);
        const intptr_t position = request(LOMBRIX_REQUEST_BYTE_POSITION);
        const int64_t k = frameAt(starts, position);
        ASSERT_GE(k, 0) << ms << " ms: position " << position << " is not a frame start";
        EXPECT_EQ(k, ms * 1000 / frameMicros) << ms << " ms";
        // The answer is the start of the frame reached, in whole milliseconds, not the time asked
        // for: a seek to 27 ms answers 26.
        EXPECT_EQ(reached, k * 1152 * 1000 / 44100) << ms << " ms";
        Bytes chunk(2048);
        const int32_t got = sysReadStream(chunk.data(), 2048);
        ASSERT_GT(got, 0);
        // Only the bytes received are compared, since after the seek to 7810 ms just two frames,
        // fewer than 2048 bytes, are left.
        EXPECT_TRUE(std::equal(chunk.begin(), chunk.begin() + got, cbr.begin() + position)) << ms << " ms";
    }

    EXPECT_EQ(request(LOMBRIX_REQUEST_SEEK_MS, 0), 0);
    EXPECT_EQ(readAll(), cbr) << "a seek to 0 delivers the stream as opened";
    const intptr_t duration = request(LOMBRIX_REQUEST_DURATION_MS);
    // A time past the end goes to the end: the duration is answered, the position is the audio
    // size and nothing is left to read. A negative time goes to the start.
    EXPECT_EQ(request(LOMBRIX_REQUEST_SEEK_MS, 1000000), duration);
    EXPECT_EQ(request(LOMBRIX_REQUEST_BYTE_POSITION), static_cast<intptr_t>(cbr.size()));
    EXPECT_TRUE(readAll().empty());
    EXPECT_EQ(request(LOMBRIX_REQUEST_SEEK_MS, -5), 0);
}

TEST_F(StreamTiming, VariableBitRateSeeksThroughTheTableOfContents)
{
    // The table holds a byte position for each percent of the time, in 1/256 of the
    // bytes: a short stream is placed within a frame, a long one within the frames
    // that 1/256 of its bytes hold where the rate is lowest (22 frames at 32 kbit/s).
    struct Case {
        const char* name;
        Bytes stream;
        std::vector<intptr_t> times;
        // Allowed distance both between the time asked for and the frame reached, and between that
        // frame and the time answered.
        int64_t toleranceMicros;
    } cases[] = {
        {"short", layer3Stream({128, 192, 160, 320, 64}, 200), {30, 700, 2600, 5200}, frameMicros},
        // Slow then fast: an estimate from the first frame's bit rate would miss by seconds.
        {"long",
         concat({layer3Stream({32}, 500), layer3Stream({320}, 500)}),
         {500, 6000, 13000, 13100, 20000, 26000},
         23 * frameMicros},
    };
    for (const Case& c : cases) {
        const Bytes tagFrame = xingFrame(c.stream, true);
        std::vector<size_t> starts = frameStarts(c.stream);
        // The Xing frame counts in the byte positions but not in the time, so the starts move by
        // its size while index 0 stays at time zero.
        for (size_t& s : starts) s += tagFrame.size();
        ASSERT_GT(sysOpenStream(dir.write(c.name, concat({tagFrame, c.stream})).c_str(), 0), 0);
        for (intptr_t ms : c.times) {
            const intptr_t reached = request(LOMBRIX_REQUEST_SEEK_MS, ms);
            const int64_t k = frameAt(starts, request(LOMBRIX_REQUEST_BYTE_POSITION));
            ASSERT_GE(k, 0) << c.name << " " << ms << " ms";
            EXPECT_LE(std::abs(k * frameMicros - ms * 1000), c.toleranceMicros)
                << c.name << " " << ms << " ms";
            // Compares the answered time with the frame actually reached, so a wrong report is
            // caught even when the seek landed well.
            EXPECT_LE(std::abs(static_cast<int64_t>(reached) * 1000 - k * frameMicros), c.toleranceMicros)
                << c.name << " " << ms << " ms";
        }
        sysCloseStream();
    }
}

TEST_F(StreamTiming, SystemStreamSeeksInProportion)
{
    // With a constant rate a share of the bytes is the same share of the time, to within a frame,
    // which is what a seek by proportion relies on.
    const Bytes es = layer3Stream({128}, 200);
    const std::vector<size_t> starts = frameStarts(es);
    ASSERT_GT(sysOpenStream(dir.write("mux", multiplex(es, {false, {700, 333}, true})).c_str(),
                            LOMBRIX_SELECT_SYSTEM_AUDIO),
              0);
    // Sizes and positions are those of the audio alone, without the packet headers and other
    // streams around it.
    EXPECT_EQ(request(LOMBRIX_REQUEST_AUDIO_BYTES), static_cast<intptr_t>(es.size()));
    EXPECT_NEAR(static_cast<double>(request(LOMBRIX_REQUEST_DURATION_MS)), 200.0 * frameMicros / 1000, 2);
    for (intptr_t ms : {100, 2000, 5000}) {
        const intptr_t reached = request(LOMBRIX_REQUEST_SEEK_MS, ms);
        const intptr_t position = request(LOMBRIX_REQUEST_BYTE_POSITION);
        const int64_t k = frameAt(starts, position);
        ASSERT_GE(k, 0) << ms << " ms";
        // A proportional seek may land a frame to either side, so the test allows one frame where
        // the plain file had to match exactly.
        EXPECT_LE(std::abs(k * frameMicros - ms * 1000), frameMicros) << ms << " ms";
        EXPECT_LE(std::abs(static_cast<int64_t>(reached - ms)) * 1000, frameMicros) << ms << " ms";
        Bytes chunk(1000);
        // 1000 bytes are more than either packet size, 700 or 333, so the read must cross into
        // another packet without a gap. Even after 5000 ms over 3000 bytes remain, so a full read
        // is due.
        ASSERT_EQ(sysReadStream(chunk.data(), 1000), 1000);
        EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), es.begin() + position)) << ms << " ms";
    }
}

}  // namespace
}  // namespace lombrix_test
