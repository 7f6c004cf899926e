// SPDX-License-Identifier: MIT
#include "playback/wav_capture.h"

#include "boundary/library_state.h"
#include "playback/buffer_fill.h"
#include "playback/output_ring.h"

namespace velophon {

using namespace platform;

namespace {

void writeSizeField(HFILE file, int offset, uint32_t value)
{
    const std::array<uint8_t, 4> bytes = sizeFieldBytes(value);
    _llseek(file, offset, FILE_BEGIN);
    _lwrite(file, bytes.data(), 4);
}

}  // namespace

void writeWavHeader(HFILE file)
{
    WavCapture& capture = state.playback.capture;
    capture.captureBytes = 0;
    if (capture.extensible) {
        _lwrite(file, capture.extensibleHeader.data(), extensibleHeaderSize);
    } else {
        _lwrite(file, capture.wavHeader.data(), plainHeaderSize);
    }
}

void captureWrite(HFILE file, const void* data, uint32_t bytes)
{
    if (file == -1) return;
    WavCapture& capture = state.playback.capture;
    capture.captureWriting = 1;
    _lwrite(file, data, bytes);
    capture.captureWriting = 0;
    // The count asked for: write errors are not detected.
    capture.captureBytes += bytes;
}

void captureFill(const int16_t* area, uint32_t bytes)
{
    WavCapture& capture = state.playback.capture;
    // Marked before the handle is taken: finishWavFile clears the handle and
    // then waits for this mark, so it never patches a file still written to.
    capture.captureWriting = 1;
    HFILE file = capture.captureHandle;
    if (file != -1) {
        _lwrite(file, area, bytes);
        capture.captureBytes += bytes;
    }
    capture.captureWriting = 0;
}

void finishWavFile(HFILE file)
{
    WavCapture& capture = state.playback.capture;
    while (capture.captureWriting) Sleep(10);
    const WaveSizeFields& fields = capture.extensible ? extensibleSizeFields : plainSizeFields;
    if (fields.frameCount >= 0) {
        // The fact chunk's sample frames: data bytes / block alignment.
        const uint32_t blockAlign = capture.extensibleHeader[32] | capture.extensibleHeader[33] << 8;
        writeSizeField(file, fields.frameCount, capture.captureBytes / blockAlign);
    }
    writeSizeField(file, fields.dataSize, capture.captureBytes);
    capture.captureBytes += fields.riffOverhead;
    writeSizeField(file, fields.riffSize, capture.captureBytes);
}

int32_t decodeBlockToFile(HFILE file)
{
    int16_t* area = slotArea(0);
    if (fillSlot(area) == 0) state.playback.feeder.endReached = 1;
    uint32_t bytes = filledBytes(state, state.synthesis.cursor.valuesWritten);
    captureWrite(file, area, bytes);
    return static_cast<int32_t>(bytes);
}

}  // namespace velophon
