// SPDX-License-Identifier: MIT
// Whole conformance streams decoded buffer by buffer through fillSlot with
// the real frame drivers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "boundary/library_state.h"
#include "boundary/stream_reset.h"
#include "decode/frame_drivers.h"
#include "input/frame_sync.h"
#include "input/stream_source.h"
#include "playback/buffer_fill.h"
#include "playback/output_ring.h"
#include "playback_fixture.h"
#include "support/decode_harness.h"
#include "support/library_reset.h"
#include "support/test_files.h"
#include "synthesis/precise_synthesis.h"

namespace velophon {
namespace {

using test::PlaybackTest;

using StreamFill = PlaybackTest;

TEST_F(StreamFill, EveryBufferHoldsItsUnitsAndTheBuffersJoinIntoTheStream)
{
    struct Case {
        const char* stream;
        bool halfRate;
        int32_t framesPerBuffer;
        int32_t bytesPerFill;
    };
    const Case cases[] = {
        {"l2-fl11", false, 1, 4608},   // Layer II stereo: 1152 two-channel samples a unit
        {"l2-fl11", false, 8, 36864},  // the whole area
        {"l2-fl11", true, 3, 6912},    // half rate: 576 samples a unit
        {"l1-fl2", false, 8, 36864},   // Layer I stereo: 24 frames
        {"l1-fl4", false, 3, 6912},    // Layer I single channel: three frames of 384 a unit
        {"l2-fl13", false, 5, 11520},  // Layer II single channel
    };
    for (const Case& c : cases) {
        std::string path = test::conformanceDir() + "/reference/" + c.stream + ".bit";
        if (!test::fileExists(path)) GTEST_SKIP() << "conformance stream absent: " << path;
        std::vector<uint8_t> bytes = test::readFile(path);
        test::DecodeOptions options;
        options.halfRate = c.halfRate;
        std::vector<int16_t> expected = test::decodeStream(bytes, options).pcm;

        restoreLoadState();
        system = test::FakeSystemLayer{};
        system.stream = bytes;
        system.bind();
        attachExternalStream(state);
        resetStreamState();
        setBareSyncPattern(state.input.sync);
        state.playback.feeder.frameDriver = c.halfRate ? decodeFrameHalfRate : decodeFrameFullRate;
        state.playback.feeder.framesPerBuffer = c.framesPerBuffer;

        std::vector<int16_t> played;
        int slot = 0;
        int32_t complete = 1;
        while (complete) {
            complete = fillSlot(slotArea(slot));
            int32_t values = state.synthesis.cursor.valuesWritten;
            if (complete) {
                ASSERT_EQ(2 * values, c.bytesPerFill) << c.stream << " fill " << played.size() / values;
            } else {
                EXPECT_LT(2 * values, c.bytesPerFill) << c.stream << ": the last fill is partial";
            }
            played.insert(played.end(), slotArea(slot), slotArea(slot) + values);
            slot = (slot + 1) % outputSlotCount;
        }
        EXPECT_GT(played.size(), 0u);
        EXPECT_TRUE(played == expected) << c.stream << " x" << c.framesPerBuffer << ": " << played.size()
                                        << " values played, " << expected.size() << " decoded";
    }
}

// Silent frames at 44.1 kHz in two channels, 128 kbit/s: Layer I (136
// bytes, no allocation) and Layer III (417 bytes, granules without bits, main
// data beginning in the frame itself).
std::vector<uint8_t> silentFrames(int layer, int count)
{
    std::vector<uint8_t> frame(layer == 1 ? 136 : 417, 0);
    frame[0] = 0xFF;
    frame[1] = layer == 1 ? 0xFF : 0xFB;
    frame[2] = layer == 1 ? 0x40 : 0x90;
    std::vector<uint8_t> frames;
    for (int k = 0; k < count; ++k) frames.insert(frames.end(), frame.begin(), frame.end());
    return frames;
}

// A unit counts frames by the layer just decoded: after a change from Layer I
// (three frames a unit) to Layer III, a unit holds up to three frames of 1152
// samples, and a full buffer of such units would not fit the area. The fill
// ends where the area is full; the buffers still join into the whole stream,
// in 2-byte values (8 units a buffer) as in the precise synthesis's 4-byte
// floats (4 units).
TEST_F(StreamFill, ALayerChangeNeverFillsPastTheArea)
{
    std::vector<uint8_t> bytes = silentFrames(1, 2);
    const std::vector<uint8_t> layer3 = silentFrames(3, 40);
    bytes.insert(bytes.end(), layer3.begin(), layer3.end());
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "4-byte floats" : "2-byte values");
        test::DecodeOptions options;
        options.precise = wide;
        options.preciseFormat = wide ? 2 : 0;
        const test::DecodeResult decoded = test::decodeStream(bytes, options);
        const size_t valueBytes = wide ? 4 : 2;
        std::vector<uint8_t> expected(valueBytes * (wide ? decoded.wide.size() : decoded.pcm.size()));
        std::memcpy(expected.data(),
                    wide ? static_cast<const void*>(decoded.wide.data()) : decoded.pcm.data(),
                    expected.size());
        ASSERT_EQ(expected.size(), valueBytes * (2u * 768 + 40u * 2304));

        restoreLoadState();
        system = test::FakeSystemLayer{};
        system.stream = bytes;
        system.bind();
        attachExternalStream(state);
        resetStreamState();
        setBareSyncPattern(state.input.sync);
        state.synthesis.precise.enabled = wide ? 1 : 0;
        state.synthesis.precise.format = wide ? SampleFormat::F32 : SampleFormat::S16;
        state.playback.feeder.frameDriver = decodeFrameFullRate;
        state.playback.feeder.framesPerBuffer = 8;

        std::vector<uint8_t> played;
        for (int slot = 0, complete = 1; complete; slot = (slot + 1) % outputSlotCount) {
            complete = fillSlot(slotArea(slot));
            const size_t filled = valueBytes * static_cast<size_t>(state.synthesis.cursor.valuesWritten);
            ASSERT_LE(filled, slotLength) << "fill into slot " << slot;
            const uint8_t* area = reinterpret_cast<const uint8_t*>(slotArea(slot));
            played.insert(played.end(), area, area + filled);
        }
        EXPECT_TRUE(played == expected)
            << played.size() << " bytes played, " << expected.size() << " decoded";
    }
}

}  // namespace
}  // namespace velophon
