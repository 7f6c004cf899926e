// SPDX-License-Identifier: MIT
// The exports that begin a stream, and the small stream exports.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "boundary/gapless_resume.h"
#include "boundary/library_state.h"
#include "boundary/playback_settings.h"
#include "boundary/seek_preroll.h"
#include "boundary/stream_reset.h"
#include "decode/frame_header.h"
#include "input/frame_sync.h"
#include "input/stream_source.h"
#include "input/system_layer.h"
#include "platform/os_services.h"
#include "playback/device_output.h"
#include "playback/feeder.h"
#include "velophon.h"

using namespace velophon;

namespace {

// Refused as well: a probe answer that lombrix.h does not name, which a
// system layer of the host's own may give.
constexpr int32_t probeRefusedUnnamed = 1;

bool probeRefused(int32_t result)
{
    return result == probeRefusedUnnamed || result == LOMBRIX_PROBE_NOT_AUDIO ||
           result == LOMBRIX_PROBE_UNREADABLE;
}

// A new stream starts its synthesis from silence, so no part of the previous
// stream's last blocks reaches its first output. (A restart of the same
// stream keeps the history.) Its output channels are its own, fixed when its
// output is opened or by its first frame.
void clearSynthesisHistory()
{
    state.synthesis.outputChannels.count.store(0, std::memory_order_relaxed);
    for (SynthesisHistory& history : state.synthesis.polyphase.history) {
        std::fill(std::begin(history.values), std::end(history.values), int16_t{0});
        history.wideBlocksLeft = 0;
    }
}

// What a stream opened or attached starts from: the stream reset, no damage
// seen, silence in the synthesis, no play limit or queued file, output not
// prepared, the bare sync pattern.
void beginNewStream()
{
    resetStreamState();
    clearStreamDamage(state.input.damage);
    clearSynthesisHistory();
    // The host's limit on the frames played, and a file queued to follow,
    // belong to the stream they were set for.
    state.playback.feeder.framesLeft.store(-1);
    state.input.source.nextQueued.store(0);
    state.playback.device.prepared.store(0);
    setBareSyncPattern(state.input.sync);
}

}  // namespace

extern "C" int32_t OpenStream(const char* path)
{
    BoundaryState& b = state.boundary;
    b.fileMode = 0;
    beginNewStream();
    state.decode.layer3.dequant.power.powerTablesDue.store(true);

    // Paths that do not fit streamPath are refused before the system layer sees them.
    if (path == nullptr || std::strlen(path) > static_cast<size_t>(maxStreamPath)) return 0;

    int32_t kind = sysProbeStream(path, 0);
    if (probeRefused(kind)) return 0;
    state.input.source.systemStreamMode = kind == LOMBRIX_PROBE_SYSTEM_STREAM ? 1 : 0;
    if (kind == LOMBRIX_PROBE_SYSTEM_STREAM) {
        int32_t pattern = sysQueryStream(LOMBRIX_QUERY_SYNC_PATTERN, 0);
        if (pattern != 0) setSyncHint(state.input.sync, static_cast<uint32_t>(pattern) & 0xFFFF);
    }
    std::strcpy(b.streamPath, path);
    b.streamBegun = true;
    sysNotify(LOMBRIX_NOTIFY_OPENED);
    openInputStream(state, state.boundary.streamPath);
    b.fileMode = 1;
    return state.input.source.streamHandle;
}

extern "C" int32_t AttachStream(int32_t)
{
    state.boundary.fileMode = 0;
    state.boundary.streamBegun = true;
    attachExternalStream(state);
    beginNewStream();
    return 0;
}

extern "C" int32_t ResetStream(void)
{
    state.boundary.fileMode = 1;
    applyChannelSelect(VELOPHON_CHANNELS_STEREO);
    // A device left open (halted output) is closed rather than forgotten, so
    // it does not stay busy for the life of the process.
    if (state.playback.device.prepared.load() && state.playback.device.outputDevice.load()) stopOutput();
    state.playback.device.outputDevice.store(nullptr);
    state.boundary.paused = 0;
    state.input.source.systemStreamMode = 1;
    state.decode.frame.lastBoundLayer = 2;
    state.decode.frame.lastBoundExtension = 1;
    setBareSyncPattern(state.input.sync);
    state.input.source.streamHandle = -1;
    resetStreamState();
    clearSynthesisHistory();
    // The host's limit on the frames played, and a file queued to follow,
    // belong to the stream they were set for.
    state.playback.feeder.framesLeft.store(-1);
    state.input.source.nextQueued.store(0);
    return 0;
}

extern "C" intptr_t StreamRequest(intptr_t a, intptr_t b)
{
    if (!state.boundary.fileMode) return 0;
    noteStreamRequest(a, b);
    const intptr_t result = forwardStreamRequest(a, b);
    noteSeek(a, result);
    return result;
}

extern "C" int32_t ScheduleFill(void* header)
{
    return sysScheduleFill(fillCallback, header);
}

extern "C" void SetDeferFill(int32_t value)
{
    state.playback.feeder.forceDefer.store(static_cast<uint8_t>(value & 0xFF));
}

extern "C" void StartFillWindow(int32_t value)
{
    if (value != 0) state.playback.feeder.deadlineStart.store(platform::GetTickCount());
    state.playback.feeder.deadlineEnabled.store(static_cast<uint8_t>(value & 0xFF));
}

extern "C" int32_t GetBitRate(void)
{
    const HeaderView header = publishedHeader(state);
    return bitrateKbpsOf(header.version, header.layer, header.bitrateIndex) * 1024;
}
