// SPDX-License-Identifier: MIT
#include "support/decode_harness.h"

#include <gtest/gtest.h>

#include <cstring>

#include "boundary/library_state.h"
#include "boundary/stream_reset.h"
#include "decode/frame_drivers.h"
#include "input/frame_sync.h"
#include "input/stream_source.h"
#include "support/fake_system_layer.h"
#include "support/library_reset.h"

namespace velophon::test {

namespace {
// One frame is at most 2304 values; the rest of the area catches overruns.
constexpr int32_t frameArea = 2304;
// Spare room past the frame, so that an overrun of up to one more frame lands in memory the vector
// owns and can be reported.
constexpr int32_t guardValues = 2304;
constexpr int16_t guardValue = 0x5A5A;
}  // namespace

// Leaves the fake bound on return: a caller other than decodeStream has to call
// FakeSystemLayer::unbind itself when it is done.
void beginStream(const std::vector<uint8_t>& bytes, int32_t chunkLimit, bool restoreLoad)
{
    FakeSystemLayer& fake = fakeSystemLayer();
    // A fresh value clears the read position, counters and queued fills that an earlier stream
    // left in the shared instance.
    fake = FakeSystemLayer{};
    fake.stream = bytes;
    fake.chunkLimit = chunkLimit;
    if (restoreLoad) restoreLoadState();
    fake.bind();

    attachExternalStream(state);
    resetStreamState();
    // No output is opened: the first frame decoded fixes its channels.
    state.synthesis.outputChannels.count.store(0);
    setBareSyncPattern(state.input.sync);
    state.decode.layer3.dequant.power.powerTablesDue.store(true);
}

DecodeResult decodeStream(const std::vector<uint8_t>& bytes, const DecodeOptions& options)
{
    // Has to come before the options are stored: it sets the output channel count to 0, which
    // would overwrite options.outputChannels.
    beginStream(bytes, options.chunkLimit, options.restoreLoad);

    state.synthesis.gapless.enabled.store(options.gapless ? 1 : 0);
    const int32_t code = options.channelSelection;
    // Codes 0, 1 and 3 give one output channel and are stored as they are. Any other code means
    // stereo: 2, but also 7, stores monoOutput 0 and selectedChannel 2.
    state.synthesis.channelSelect.monoOutput = (code == 0 || code == 1 || code == 3) ? 1 : 0;
    state.synthesis.channelSelect.selectedChannel = (code == 0 || code == 1 || code == 3) ? code : 2;

    state.synthesis.precise.enabled = options.precise ? 1 : 0;
    state.synthesis.precise.format = static_cast<SampleFormat>(options.preciseFormat);
    const bool wide = options.precise && options.preciseFormat != 0;
    state.synthesis.outputChannels.count.store(options.outputChannels);

    FrameDriver driver = options.halfRate ? decodeFrameHalfRate : decodeFrameFullRate;
    // 4-byte values take two 16-bit values' room each.
    const int32_t valueSize = wide ? 2 : 1;
    // Sized in 16-bit units: 4608 elements for 16-bit output, 9216 for the 4-byte formats.
    std::vector<int16_t> area(valueSize * (frameArea + guardValues), guardValue);
    DecodeResult result;
    while (result.frames < options.frameLimit) {
        // The cursor is rewound before each call, so every frame starts at the beginning of the
        // area and valuesWritten counts that call alone.
        state.synthesis.cursor.base = area.data();
        state.synthesis.cursor.valuesWritten = 0;
        const int32_t handled = driver(state);
        const int32_t placed = state.synthesis.cursor.valuesWritten;
        // The guard sits at valueSize * frameArea, index 2304 or 4608, just past a full frame. On
        // failure the loop ends before this call's values are appended, so the result keeps only
        // the calls before it.
        if (placed < 0 || placed > frameArea || area[valueSize * frameArea] != guardValue) {
            ADD_FAILURE() << "a driver call placed " << placed << " values, beyond one frame's area";
            break;
        }
        if (wide) {
            // A call that placed nothing (an Info frame) copies nothing: the
            // data() of a vector still empty may be null.
            const size_t at = result.wide.size();
            result.wide.resize(at + static_cast<size_t>(placed));
            if (placed > 0)
                std::memcpy(result.wide.data() + at, area.data(), 4 * static_cast<size_t>(placed));
        } else {
            result.pcm.insert(result.pcm.end(), area.begin(), area.begin() + placed);
        }
        result.valuesPerCall.push_back(placed);
        result.channelsPerCall.push_back(state.decode.frame.layout.channels);
        // Tested after the appends, so the final call's values are kept though it is not counted:
        // a stream that ends after 5 frames gives frames 5 and 6 entries in valuesPerCall.
        // Stopping at frameLimit gives equal counts.
        if (handled == 0) break;
        ++result.frames;
    }
    FakeSystemLayer::unbind();
    return result;
}

}  // namespace velophon::test
