// SPDX-License-Identifier: MIT
#include "playback/wav_capture.h"

#include "boundary/library_state.h"
#include "playback/buffer_fill.h"
#include "playback/output_ring.h"

namespace velophon {

using namespace platform;

namespace {

void writeLittleEndian32(HFILE file, uint32_t value)
{
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    _lwrite(file, bytes, 4);
}

}  // namespace

void putWavField(int offset, uint32_t value, int bytes)
{
    auto& header = state.playback.capture.wavHeader;
    for (int i = 0; i < bytes; ++i) header[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void writeWavHeader(HFILE file)
{
    WavCapture& capture = state.playback.capture;
    capture.captureBytes = 0;
    if (capture.extensible) {
        _lwrite(file, capture.extensibleHeader.data(), extensibleHeaderSize);
    } else {
        _lwrite(file, capture.wavHeader.data(), wavHeaderSize);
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
    if (capture.extensible) {
        // The fact chunk's sample frames: data bytes / block alignment.
        const uint32_t blockAlign = capture.extensibleHeader[32] | capture.extensibleHeader[33] << 8;
        _llseek(file, extensibleFrameCountOffset, FILE_BEGIN);
        writeLittleEndian32(file, capture.captureBytes / blockAlign);
    }
    _llseek(file, capture.extensible ? extensibleDataSizeOffset : 40, FILE_BEGIN);
    writeLittleEndian32(file, capture.captureBytes);
    capture.captureBytes += capture.extensible ? extensibleRiffOverhead : 36;
    _llseek(file, 4, FILE_BEGIN);
    writeLittleEndian32(file, capture.captureBytes);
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
