// Whole conformance streams decoded buffer by buffer through fillSlot with
// the real frame drivers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boundary/library_state.h"
#include "boundary/stream_reset.h"
#include "input/frame_sync.h"
#include "input/stream_source.h"
#include "playback/buffer_fill.h"
#include "playback/output_ring.h"
#include "playback_fixture.h"
#include "support/decode_harness.h"
#include "support/test_files.h"
#include "synthesis/frame_drivers.h"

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
        attachExternalStream();
        resetStreamState();
        setBareSyncPattern();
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

}  // namespace
}  // namespace velophon
