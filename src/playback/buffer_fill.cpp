// SPDX-License-Identifier: MIT
#include "playback/buffer_fill.h"

#include <algorithm>
#include <cstring>

#include "boundary/library_state.h"
#include "playback/echo.h"
#include "playback/output_ring.h"
#include "playback/wav_capture.h"
#include "synthesis/precise_synthesis.h"

namespace velophon {

namespace {

// Echo over the values placed since the last unit's echo.
void echoUnit(int16_t* area, int32_t& echoed)
{
    int32_t placed = state.synthesis.cursor.valuesWritten;
    if (echoActive()) {
        const SampleFormat format = state.synthesis.precise.format;
        if (format == SampleFormat::S16) {
            echoStore(area + echoed, placed - echoed);
            echoMix(area + echoed, placed - echoed);
        } else {
            void* values = static_cast<uint8_t*>(valueAddress(state, area)) + 4 * echoed;
            echoStoreWide(format, values, placed - echoed);
            echoMixWide(format, values, placed - echoed);
        }
    }
    echoed = placed;
}

// The most values one driver call places: 1152 samples in two channels.
constexpr int32_t mostValuesOfAFrame = 2304;

// Bytes of one value in the output format (2, or 4 in the wide formats until
// the fill's end packs 24-bit values).
size_t valueBytes()
{
    return static_cast<size_t>(bytesPerValue(state.synthesis.precise.format));
}

bool streamEnded()
{
    return endOfStreamSeen(state.input.ring);
}
// A unit is 1152 samples: one frame of Layers II and III, three Layer I
// frames, two Layer III frames at the lower rates.
int32_t framesPerUnit()
{
    const FrameState& frame = state.decode.frame;
    if (frame.header.layer == 1) return 3;
    return frame.header.layer == 3 && frame.layout.granules == 1 ? 2 : 1;
}

// Places the next frame at the cursor. A unit counts frames by the kind just
// decoded, so where the layer changes inside a stream (three Layer I frames
// a unit, then Layer III frames of 1152 samples) the frames can need more
// room than the area has left. Where it has less than the largest frame, the
// frame is decoded into the carry store and moved into the area if it fits;
// otherwise it stays there for the next fill, which places it first, and
// carried is set: this fill is full. Returns the driver's result.
int32_t placeNextFrame(FrameDriver driver, int16_t* area, bool& carried)
{
    PcmCursor& cursor = state.synthesis.cursor;
    const int32_t room = static_cast<int32_t>(slotLength / valueBytes()) - cursor.valuesWritten;
    if (room >= mostValuesOfAFrame) return driver(state);
    FeederState& feeder = state.playback.feeder;
    const int32_t written = cursor.valuesWritten;
    cursor.base = feeder.carried;
    cursor.valuesWritten = 0;
    const int32_t handled = driver(state);
    const int32_t values = cursor.valuesWritten;
    cursor.base = area;
    cursor.valuesWritten = written;
    if (values <= room) {
        std::memcpy(valueAddress(state, area + written), feeder.carried,
                    valueBytes() * static_cast<size_t>(values));
        cursor.valuesWritten += values;
    } else {
        feeder.carriedValues = values;
        carried = true;
    }
    return handled;
}

// The host's limit on the frames placed: cuts the fill at it. False when
// the limit is reached, so this fill is the stream's last.
bool withinLimit(FeederState& feeder, PcmCursor& cursor)
{
    const int64_t left = feeder.framesLeft.load(std::memory_order_relaxed);
    if (left < 0) return true;
    const int32_t channels = std::max<int32_t>(1, state.synthesis.outputChannels.count.load());
    const int64_t frames = cursor.valuesWritten / channels;
    if (frames < left) {
        feeder.framesLeft.store(left - frames, std::memory_order_relaxed);
        return true;
    }
    cursor.valuesWritten = static_cast<int32_t>(left * channels);
    feeder.carriedValues = 0;
    feeder.framesLeft.store(0, std::memory_order_relaxed);
    return false;
}

}  // namespace

int32_t fillSlot(int16_t* area)
{
    PcmCursor& cursor = state.synthesis.cursor;
    cursor.base = area;
    cursor.valuesWritten = 0;
    int32_t echoed = 0;
    FrameDriver driver = state.playback.feeder.frameDriver;
    // Before any driver was chosen there is nothing to decode with.
    if (driver == nullptr) return 0;
    // The host's limit was reached by an earlier fill: nothing more is placed.
    if (state.playback.feeder.framesLeft.load(std::memory_order_relaxed) == 0) return 0;
    // More units would not fit the area: 8 of 2-byte values, 4 of 4-byte ones.
    const int32_t mostUnits = bytesPerValue(state.synthesis.precise.format) == 2 ? 8 : 4;
    int32_t units = std::clamp<int32_t>(state.playback.feeder.framesPerBuffer, 1, mostUnits);
    // A frame the last fill had no room for comes first.
    FeederState& feeder = state.playback.feeder;
    if (feeder.carriedValues > 0) {
        std::memcpy(area, feeder.carried, valueBytes() * static_cast<size_t>(feeder.carriedValues));
        cursor.valuesWritten = feeder.carriedValues;
        feeder.carriedValues = 0;
    }
    bool complete = true;
    bool carried = false;
    for (int32_t unit = 0; unit < units && complete && !carried; ++unit) {
        // Only the first unit calls again when nothing was placed (a skipped
        // frame, a reserved layer code): later units take one call each.
        do {
            if (streamEnded() || placeNextFrame(driver, area, carried) == 0) {
                complete = false;
                break;
            }
        } while (cursor.valuesWritten == 0 && !carried);
        for (int32_t more = framesPerUnit() - 1; complete && more > 0 && !carried; --more)
            complete = placeNextFrame(driver, area, carried) != 0;
        // The last unit of a stream gets its echo too, like every other.
        echoUnit(area, echoed);
    }
    if (!withinLimit(feeder, cursor)) complete = false;
    // The final, partial buffer of a stream is captured as well: it is played.
    captureFill(area, finishFilledValues(state, area, cursor.valuesWritten));
    return complete ? 1 : 0;
}

}  // namespace velophon
