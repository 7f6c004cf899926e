// SPDX-License-Identifier: MIT
#include "playback_fixture.h"

#include "playback/device_output.h"
#include "playback/output_ring.h"
#include "support/library_reset.h"
#include "synthesis/pcm_cursor.h"

namespace velophon::test {

// Supplies the playback tests with PCM whose every value can be predicted. SetUp resets the
// library state, fake system layer and scripted device, then installs testFrameDriver, which
// appends numbered values at the synthesis cursor. The global testFrames carries the running index
// between calls, so consecutive buffers can be checked as one stream.
TestFrames testFrames;

int32_t testFrameDriver(DecoderInstance&)
{
    // Counted before the end check, so calls that find no frame left count too.
    ++testFrames.calls;
    if (testFrames.framesLeft <= 0) return 0;
    --testFrames.framesLeft;
    PcmCursor& cursor = state.synthesis.cursor;
    int16_t* out = cursor.base + cursor.valuesWritten;
    for (int32_t i = 0; i < testFrames.valuesPerCall; ++i) {
        int64_t index = testFrames.nextIndex++;
        out[i] = testFrames.pattern ? testFrames.pattern(index) : defaultPattern(index);
    }
    cursor.valuesWritten += testFrames.valuesPerCall;
    return 1;
}

void PlaybackTest::SetUp()
{
    restoreLoadState();
    system = FakeSystemLayer{};
    system.bind();
    platform::installScriptedDevices({platform::ScriptedDeviceSetup{}});
    testFrames.valuesPerCall = 2304;
    testFrames.framesLeft = 1 << 30;
    testFrames.calls = 0;
    testFrames.nextIndex = 0;
    testFrames.pattern = nullptr;
    state.playback.feeder.frameDriver = testFrameDriver;
}

void PlaybackTest::TearDown()
{
    // Output is released while the scripted devices it was opened on are still installed.
    releaseOutput();
    platform::removeScriptedDevices();
    FakeSystemLayer::unbind();
}

void PlaybackTest::prepareStereo()
{
    setOutputFormat(1, 44100, slotLength);
    // A failed ASSERT leaves only this helper: the calling test runs on, with prepared not set
    // here.
    ASSERT_EQ(allocateHeaders(), 1);
    state.playback.device.prepared = 1;
}

std::vector<size_t> PlaybackTest::writtenSizes()
{
    std::vector<size_t> sizes;
    for (const auto& write : platform::scriptedWrites()) sizes.push_back(write.bytes.size());
    return sizes;
}

}  // namespace velophon::test
