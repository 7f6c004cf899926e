// SPDX-License-Identifier: MIT
// The exports that take a stream through playback: prepare, start, stop,
// halt, restart, pause, the output rebuilds, volume and position.
#include "boundary/gapless_resume.h"
#include "boundary/library_state.h"
#include "boundary/playback_settings.h"
#include "boundary/seek_preroll.h"
#include "boundary/stream_reset.h"
#include "decode/frame_header.h"
#include "input/frame_sync.h"
#include "input/input_ring.h"
#include "input/stream_source.h"
#include "input/system_layer.h"
#include "playback/device_output.h"
#include "playback/echo.h"
#include "playback/feeder.h"
#include "playback/output_ring.h"
#include "synthesis/gapless_trim.h"
#include "velophon.h"

using namespace velophon;
using namespace velophon::platform;

namespace {

constexpr uint32_t noVolume = 0x80008000u;

FeederState& feeder()
{
    return state.playback.feeder;
}
DeviceOutput& device()
{
    return state.playback.device;
}
bool prepared()
{
    return device().prepared.load() != 0;
}
bool deviceOpen()
{
    return device().outputDevice.load() != nullptr;
}

void handSlotsToSystemLayer()
{
    sysNotify(LOMBRIX_NOTIFY_ARMING);
    for (int k = 0; k < outputSlotCount; ++k)
        sysScheduleFill(fillCallback, state.playback.ring.slots[k].header);
}

// Steps shared by SelectChannels and SetRateMode once stopRequested is raised;
// savedStop is the value to put back.
int32_t rebuildOutput(uint8_t savedStop)
{
    bool wasOpen = deviceOpen();
    if (wasOpen) {
        waitForFeederIdle();
        waveOutReset(device().outputDevice.load());
    }
    resetMainData(state);
    clearEcho();
    feeder().carriedValues = 0;
    selectFrameDriver();
    resetDecoderState(state);
    if (deviceOpen()) stopOutput();
    setOutputFormat(outputTwoChannels(), outputRate(), slotLength);
    armSlots();
    sysNotify(LOMBRIX_NOTIFY_ARMING);
    feeder().fillRunning.store(0);
    state.synthesis.cursor.valuesWritten = 0;
    feeder().endReached.store(0);
    // A dry ring cannot be read on: clearing only the end flag would leave the
    // sync search cycling through it for ever. The input then starts over at
    // the system layer's next chunk.
    if (state.input.ring.validWords == 0) {
        resetInput(state.input);
    } else {
        state.input.ring.endOfStream.store(0);
    }
    feeder().stopRequested.store(savedStop);
    if (state.boundary.paused != 0) return 0;
    return wasOpen ? startOutput() : 0;
}

// A volume call without an open device opens one for the call and closes it after.
}  // namespace

extern "C" int32_t PreparePlayback(int32_t)
{
    // No stream to read the first frame from.
    if (!state.boundary.streamBegun) return 0;
    resetMainData(state);
    clearEcho();
    feeder().carriedValues = 0;
    selectFrameDriver();
    probeFirstFrame(state);
    // Decoding starts over at the probed chunk.
    expectFirstFrame(state.synthesis.gapless);
    setOutputFormat(outputTwoChannels(), outputRate(), slotLength);
    // A second prepare without StopStream: the first set of headers goes first.
    if (prepared() && deviceOpen()) stopOutput();
    if (state.playback.ring.slots[0].header != nullptr) freeHeaders();
    device().prepared.store(0);
    // Without the feeder thread nothing would refill the buffers.
    if (state.boundary.feederHandle == nullptr) return 0;
    if (findCapableDevice() == 0) return 0;
    if (allocateHeaders() == 0) return 0;
    device().prepared.store(1);
    return 1;
}

extern "C" int32_t StartPlayback(void)
{
    if (!prepared()) return 0;
    if (!deviceOpen()) startOutput();
    return deviceOpen() ? 1 : 0;
}

extern "C" int32_t StopOutput(void)
{
    return static_cast<int32_t>(stopOutput());
}

extern "C" int32_t StopStream(void)
{
    if (!prepared()) return 0;
    feeder().stopRequested.store(1);
    if (deviceOpen()) {
        waitForFeederIdle();
        waveOutReset(device().outputDevice.load());
    }
    releaseOutput();
    if (state.boundary.fileMode) {
        closeInputStream(state.input.source);
    } else {
        clearSystemStreamMode(state.input.source);
    }
    feeder().stopRequested.store(0);
    device().outputDevice.store(nullptr);
    return 0;
}

extern "C" void HaltOutput(void)
{
    if (!prepared()) return;
    feeder().stopRequested.store(1);
    if (deviceOpen()) {
        waitForFeederIdle();
        waveOutReset(device().outputDevice.load());
    }
    feeder().stopRequested.store(0);
}

extern "C" void RestartPlayback(void)
{
    if (!prepared() || state.boundary.paused != 0) return;
    feeder().stopRequested.store(1);
    waitForFeederIdle();
    resetStreamState();
    // The samples' numbers are read where the seek put the system layer,
    // before the pre-roll moves it back; they hold once the pre-roll has
    // brought the decoder to the frame reached.
    const GaplessResume resume = readGaplessResume();
    decodeSeekPreroll();
    applyGaplessResume(resume);
    armSlots();
    if (!state.boundary.fileMode) {
        // Skip what the host queued beyond the threshold; stop at the end of the feed.
        while (sysQueuedAmount() > state.boundary.drainThreshold && !endOfStreamSeen(state.input.ring)) {
            refillInputRing(state.input);
        }
    }
    // Fills handed over below must see stopRequested clear, or they would do nothing.
    feeder().stopRequested.store(0);
    if (deviceOpen()) handSlotsToSystemLayer();
}

extern "C" int32_t PausePlayback(int32_t pause)
{
    if (!prepared()) return deviceOpen() ? 1 : 0;
    state.boundary.paused = pause;
    if (pause != 0) {
        feeder().stopRequested.store(1);
        if (deviceOpen()) stopOutput();
        if (!feeder().fillRunning.load()) sysNotify(LOMBRIX_NOTIFY_PAUSE);
        return 0;
    }
    sysNotify(LOMBRIX_NOTIFY_RESUME);
    if (!deviceOpen()) startOutput();
    RestartPlayback();
    feeder().stopRequested.store(0);
    return deviceOpen() ? 1 : 0;
}

extern "C" int32_t SelectChannels(int32_t code)
{
    applyChannelSelect(code);
    if (!prepared()) return 0;
    uint8_t saved = feeder().stopRequested.exchange(1);
    // The feeder may still be decoding: ask the published header, not the one it writes.
    if (isTwoChannelMode(publishedHeader(state).mode) == 0) {
        feeder().stopRequested.store(saved);
        return 0;
    }
    return rebuildOutput(saved);
}

extern "C" int32_t SetRateMode(int32_t mode)
{
    RateMode& rate = state.synthesis.rate;
    rate.requestedRateMode = mode;
    if (mode == rate.rateMode) return mode;
    rate.rateMode = mode;
    if (!prepared()) return mode;
    uint8_t saved = feeder().stopRequested.exchange(1);
    return rebuildOutput(saved);
}

extern "C" uint32_t GetVolume(void)
{
    DWORD volume = 0;
    if (deviceOpen()) {
        waveOutGetVolume(device().outputDevice.load(), &volume);
        return volume;
    }
    HWAVEOUT volumeDevice = openVolumeDevice();
    if (volumeDevice == nullptr) return noVolume;
    waveOutGetVolume(volumeDevice, &volume);
    waveOutClose(volumeDevice);
    return volume;
}

extern "C" uint32_t SetVolume(uint32_t volume)
{
    DWORD previous = 0;
    if (deviceOpen()) {
        waveOutGetVolume(device().outputDevice.load(), &previous);
        waveOutSetVolume(device().outputDevice.load(), volume);
        return previous;
    }
    HWAVEOUT volumeDevice = openVolumeDevice();
    if (volumeDevice == nullptr) return volume;
    waveOutGetVolume(volumeDevice, &previous);
    waveOutSetVolume(volumeDevice, volume);
    waveOutClose(volumeDevice);
    return previous;
}

extern "C" uint32_t GetPlayPosition(void)
{
    if (!deviceOpen()) return 0;
    MMTIME time{};
    time.wType = TIME_BYTES;
    waveOutGetPosition(device().outputDevice.load(), &time, sizeof(time));
    return time.u.cb;
}

extern "C" int32_t FindOutputDevice(void)
{
    return findCapableDevice();
}
