// SPDX-License-Identifier: MIT
// The command entry point: each VELOPHON_CMD_* code and the operation it runs.
#include <cstring>

#include "boundary/library_state.h"
#include "decode/frame_header.h"
#include "input/stream_damage.h"
#include "platform/output_backend.h"
#include "playback/benchmark.h"
#include "playback/buffer_fill.h"
#include "playback/device_output.h"
#include "playback/echo.h"
#include "playback/output_ring.h"
#include "playback/stream_dump.h"
#include "playback/wav_capture.h"
#include "synthesis/precise_synthesis.h"
#include "synthesis/subband_equaliser.h"
#include "velophon.h"

using namespace velophon;
using namespace velophon::platform;

namespace {

// The argument carries the file handle itself, not its address. A value of -1 survives the cast
// and means that there is no file, which startCapture checks for.
HFILE fileOf(intptr_t argument)
{
    return static_cast<HFILE>(argument);
}
template <typename T>
T* pointerOf(intptr_t argument)
{
    return reinterpret_cast<T*>(argument);
}
HWAVEOUT openDevice()
{
    return state.playback.device.outputDevice.load();
}
bool prepared()
{
    // PreparePlayback raises this flag last, once a device was found and the headers were
    // allocated; a prepare that fails at either step leaves it at 0.
    return state.playback.device.prepared.load() != 0;
}

intptr_t endReached(intptr_t)
{
    return state.playback.feeder.endReached.load();
}

intptr_t startCapture(intptr_t argument)
{
    // The header goes out before the handle is published, so a fill running
    // meanwhile cannot append PCM ahead of it.
    WavCapture& capture = state.playback.capture;
    capture.captureBytes.store(0);
    if (fileOf(argument) != -1) writeWavHeader(fileOf(argument));
    // With -1 no header was written and -1 is stored, the same value stopCapture leaves behind, so
    // starting with -1 turns the capture off.
    capture.captureHandle.store(fileOf(argument));
    return 0;
}

intptr_t stopCapture(intptr_t)
{
    // The exchange takes the handle and leaves -1 in one atomic step, so two stops cannot both
    // obtain the same file. With no capture running, finishWavFile is given -1.
    HFILE file = state.playback.capture.captureHandle.exchange(-1);
    finishWavFile(file);
    return 0;
}

intptr_t fillFirstSlot(intptr_t)
{
    if (fillSlot(slotArea(0)) == 0) state.playback.feeder.endReached.store(1);
    return reinterpret_cast<intptr_t>(slotArea(0));
}

// With a device already open the output runs: opening a second one would
// forget the first and re-prepare headers that fills are using.
intptr_t startDevice(intptr_t)
{
    if (!prepared()) return 0;
    return openDevice() ? 1 : startOutput();
}

intptr_t stopDevice(intptr_t)
{
    if (prepared()) stopOutput();
    return 0;
}

intptr_t rateSupported(intptr_t argument)
{
    return deviceRateSupport(static_cast<int32_t>(argument));
}
intptr_t channelsSupported(intptr_t argument)
{
    return deviceChannelSupport(static_cast<int32_t>(argument));
}
// Before any stream is begun there is nothing to read (and nobody to feed one).
intptr_t dumpBlock(intptr_t argument)
{
    return state.boundary.streamBegun ? dumpStreamBlock(fileOf(argument)) : 0;
}
intptr_t dumpSync(intptr_t argument)
{
    return state.boundary.streamBegun ? dumpFromSync(fileOf(argument)) : 0;
}

intptr_t wavHeaderToFile(intptr_t argument)
{
    writeWavHeader(fileOf(argument));
    return 0;
}

intptr_t decodeToFile(intptr_t argument)
{
    return decodeBlockToFile(fileOf(argument));
}

intptr_t finishFile(intptr_t argument)
{
    finishWavFile(fileOf(argument));
    return 0;
}

// The header as published by the decoding thread, which may be parsing the next one.
intptr_t layer(intptr_t)
{
    // Each header query takes its own look at the published header, so the values of two calls can
    // belong to different frames.
    return publishedHeader(state).layer;
}
intptr_t sampleRateIndex(intptr_t)
{
    return publishedHeader(state).sampleRateIndex;
}
intptr_t mode(intptr_t)
{
    return publishedHeader(state).mode;
}
intptr_t version(intptr_t)
{
    return publishedHeader(state).version;
}
intptr_t skippedFrames(intptr_t)
{
    // Relaxed order is enough because the number stands alone: nothing else is read here on the
    // strength of it.
    return state.decode.frame.skippedFrames.load(std::memory_order_relaxed);
}
intptr_t rateChange(intptr_t)
{
    return state.input.sync.changedRate.load(std::memory_order_relaxed);
}
intptr_t outputDevice(intptr_t)
{
    return reinterpret_cast<intptr_t>(openDevice());
}

intptr_t samplePair(intptr_t argument)
{
    if (argument != 0) currentSamplePair(pointerOf<int32_t>(argument));
    return 0;
}

intptr_t bitsPerSample(intptr_t)
{
    return 16;
}

intptr_t setFramesPerBuffer(intptr_t argument)
{
    // Limited to 1 through 8 at full width, before the cast, so a huge value cannot wrap into a
    // small or negative one: 0 gives 1, 5 stays 5 and 12 gives 8.
    intptr_t frames = argument < 1 ? 1 : argument > 8 ? 8 : argument;
    state.playback.feeder.framesPerBuffer.store(static_cast<int32_t>(frames));
    return 0;
}

intptr_t pauseDevice(intptr_t)
{
    // Acts on the device alone. Unlike PausePlayback it leaves state.boundary.paused and
    // stopRequested as they are, so RestartPlayback is not held back by this pause.
    if (openDevice()) waveOutPause(openDevice());
    return 0;
}

intptr_t restartDevice(intptr_t)
{
    if (openDevice()) waveOutRestart(openDevice());
    return 0;
}

intptr_t echoDelay(intptr_t argument)
{
    // Only the upper end is limited here: 20 becomes 8, while 3, 0 and -1 reach setEchoDelay as
    // given.
    setEchoDelay(argument > 8 ? 8 : static_cast<int32_t>(argument));
    return 0;
}

intptr_t drained(intptr_t)
{
    return outputDrained();
}

intptr_t benchmark(intptr_t argument)
{
    if (argument == 0) return 0;
    return runBenchmark(pointerOf<BenchmarkResult>(argument));
}

intptr_t drainThreshold(intptr_t argument)
{
    // RestartPlayback compares the queued amount with this when the stream is attached, so a new
    // value takes effect at the next restart. The cast wraps negative arguments: -1 is stored as
    // 4294967295.
    state.boundary.drainThreshold = static_cast<uint32_t>(argument);
    return 0;
}

intptr_t getGains(intptr_t argument)
{
    // No length is passed, so the host's array must have room for every float getEqualiserGains
    // writes. Address 0 is ignored.
    if (argument != 0) getEqualiserGains(state.synthesis.equaliser, pointerOf<float>(argument));
    return 0;
}

intptr_t setGains(intptr_t argument)
{
    if (argument != 0) setEqualiserGains(state.synthesis.equaliser, pointerOf<const float>(argument));
    return 0;
}

intptr_t setGapless(intptr_t argument)
{
    state.synthesis.gapless.enabled.store(argument != 0 ? 1 : 0);
    return 0;
}

intptr_t setPrecise(intptr_t argument)
{
    setPreciseSynthesis(state, argument != 0);
    return 0;
}

intptr_t damageReport(intptr_t argument)
{
    const DamageCounts counts = streamDamage(state.input.damage);
    // The report and the return value come from the same copy of the counts, so they agree. A host
    // that wants just the number of gaps passes 0.
    if (argument != 0) {
        VelophonDamageReport* report = pointerOf<VelophonDamageReport>(argument);
        report->gaps = counts.gaps;
        report->framesSkipped = counts.framesSkipped;
        report->firstGapFrame = counts.firstGapFrame;
    }
    return static_cast<intptr_t>(counts.gaps);
}

intptr_t deviceFailureText(intptr_t)
{
    return reinterpret_cast<intptr_t>(deviceFailure());
}

intptr_t sampleFormat(intptr_t argument)
{
    return requestSampleFormat(state, static_cast<int32_t>(argument)) ? 0 : -1;
}

intptr_t playLimit(intptr_t argument)
{
    // A limit of zero frames cannot be set: 0 and negative arguments store -1, whereas 500 stores
    // 500.
    state.playback.feeder.framesLeft.store(argument > 0 ? static_cast<int64_t>(argument) : -1);
    return 0;
}

intptr_t queueStream(intptr_t argument)
{
    StreamSource& source = state.input.source;
    const auto* path = pointerOf<const char>(argument);
    // A null path queues nothing and asks how the queue stands; the answer is the raw nextQueued
    // value, not the 1 or 0 of a queueing call.
    if (path == nullptr) return source.nextQueued.load(std::memory_order_acquire);
    // Only a plain file opened by path reads through the system layer's
    // single stream, which the next file can take over.
    if (!state.boundary.fileMode || !state.boundary.streamBegun || source.systemStreamMode != 0) return 0;
    // While a path waits, the side that takes it may be reading nextPath, so it must not be
    // overwritten. The host has to ask again later.
    if (source.nextQueued.load(std::memory_order_acquire) == nextWaiting) return 0;
    const size_t length = std::strlen(path);
    // The array must also hold the terminating NUL, so a length equal to its size is refused: 10
    // bytes would take 9 characters at most.
    if (length >= sizeof source.nextPath) return 0;
    std::memcpy(source.nextPath, path, length + 1);
    // Published last: the release order makes the copied path visible to a thread that reads
    // nextWaiting with acquire order. Stored earlier, it could expose a half-written path.
    source.nextQueued.store(nextWaiting, std::memory_order_release);
    return 1;
}

}  // namespace

// Depending on the command the argument is a number, a file handle, an address or ignored. A
// result of 0 is ambiguous: an unknown command gives it, but so do handlers that succeeded, such
// as sampleFormat, and handlers that refused, such as queueStream.
extern "C" intptr_t Control(int32_t command, intptr_t argument)
{
    switch (command) {
        case VELOPHON_CMD_END_REACHED:
            return endReached(argument);
        case VELOPHON_CMD_CAPTURE_START:
            return startCapture(argument);
        case VELOPHON_CMD_CAPTURE_STOP:
            return stopCapture(argument);
        case VELOPHON_CMD_FILL_FIRST_SLOT:
            return fillFirstSlot(argument);
        case VELOPHON_CMD_START_OUTPUT:
            return startDevice(argument);
        case VELOPHON_CMD_STOP_OUTPUT:
            return stopDevice(argument);
        case VELOPHON_CMD_RATE_SUPPORTED:
            return rateSupported(argument);
        case VELOPHON_CMD_CHANNELS_SUPPORTED:
            return channelsSupported(argument);
        case VELOPHON_CMD_DUMP_BLOCK:
            return dumpBlock(argument);
        case VELOPHON_CMD_DUMP_FROM_SYNC:
            return dumpSync(argument);
        case VELOPHON_CMD_WRITE_WAV_HEADER:
            return wavHeaderToFile(argument);
        case VELOPHON_CMD_DECODE_TO_FILE:
            return decodeToFile(argument);
        case VELOPHON_CMD_FINISH_WAV_FILE:
            return finishFile(argument);
        case VELOPHON_CMD_LAYER:
            return layer(argument);
        case VELOPHON_CMD_SAMPLE_RATE_INDEX:
            return sampleRateIndex(argument);
        case VELOPHON_CMD_MODE:
            return mode(argument);
        case VELOPHON_CMD_OUTPUT_DEVICE:
            return outputDevice(argument);
        case VELOPHON_CMD_SAMPLE_PAIR:
            return samplePair(argument);
        case VELOPHON_CMD_BITS_PER_SAMPLE:
            return bitsPerSample(argument);
        case VELOPHON_CMD_FRAMES_PER_BUFFER:
            return setFramesPerBuffer(argument);
        case VELOPHON_CMD_DEVICE_PAUSE:
            return pauseDevice(argument);
        case VELOPHON_CMD_DEVICE_RESTART:
            return restartDevice(argument);
        case VELOPHON_CMD_ECHO_DELAY:
            return echoDelay(argument);
        case VELOPHON_CMD_OUTPUT_DRAINED:
            return drained(argument);
        case VELOPHON_CMD_BENCHMARK:
            return benchmark(argument);
        case VELOPHON_CMD_DRAIN_THRESHOLD:
            return drainThreshold(argument);
        case VELOPHON_CMD_GET_EQUALISER:
            return getGains(argument);
        case VELOPHON_CMD_SET_EQUALISER:
            return setGains(argument);
        case VELOPHON_CMD_GET_VERSION:
            return version(argument);
        case VELOPHON_CMD_SET_GAPLESS:
            return setGapless(argument);
        case VELOPHON_CMD_SET_PRECISE:
            return setPrecise(argument);
        case VELOPHON_CMD_SKIPPED_FRAMES:
            return skippedFrames(argument);
        case VELOPHON_CMD_DAMAGE_REPORT:
            return damageReport(argument);
        case VELOPHON_CMD_RATE_CHANGE:
            return rateChange(argument);
        case VELOPHON_CMD_DEVICE_FAILURE:
            return deviceFailureText(argument);
        case VELOPHON_CMD_SET_SAMPLE_FORMAT:
            return sampleFormat(argument);
        case VELOPHON_CMD_PLAY_LIMIT:
            return playLimit(argument);
        case VELOPHON_CMD_QUEUE_STREAM:
            return queueStream(argument);
        default:
            return 0;  // not a command
    }
}
