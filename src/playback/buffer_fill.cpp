#include "playback/buffer_fill.h"

#include <algorithm>

#include "boundary/library_state.h"
#include "playback/echo.h"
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
            void* values = static_cast<uint8_t*>(valueAddress(area)) + 4 * echoed;
            echoStoreWide(format, values, placed - echoed);
            echoMixWide(format, values, placed - echoed);
        }
    }
    echoed = placed;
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
    // More units would not fit the area: 8 of 2-byte values, 4 of 4-byte ones.
    const int32_t mostUnits = bytesPerValue(state.synthesis.precise.format) == 2 ? 8 : 4;
    int32_t units = std::clamp<int32_t>(state.playback.feeder.framesPerBuffer, 1, mostUnits);
    bool complete = true;
    for (int32_t unit = 0; unit < units && complete; ++unit) {
        // Only the first unit calls again when nothing was placed (a skipped
        // frame, a reserved layer code): later units take one call each.
        do {
            if (streamEnded() || driver() == 0) {
                complete = false;
                break;
            }
        } while (cursor.valuesWritten == 0);
        for (int32_t more = framesPerUnit() - 1; complete && more > 0; --more) complete = driver() != 0;
        // The last unit of a stream gets its echo too, like every other.
        echoUnit(area, echoed);
    }
    // The final, partial buffer of a stream is captured as well: it is played.
    captureFill(area, finishFilledValues(area, cursor.valuesWritten));
    return complete ? 1 : 0;
}

}  // namespace velophon
