// play: through the output device, following the playback with a progress
// line and keys until the stream has played out.
#include <cstdlib>
#include <string>

#include "commands.h"
#include "damage_notice.h"
#include "messages.h"
#include "progress.h"
#include "stream_session.h"
#include "terminal.h"
#include "velophon.h"

namespace velophon::player {

namespace {

constexpr int pollIntervalMs = 100;
constexpr int64_t seekStepMs = 10000;
// The end needs the library's word twice in a row: one look at an unchanged
// position can be a device between two position updates.
constexpr int drainedPollsToEnd = 2;
// After the end of the stream, a position that stands still this long ends
// playback even if a buffer is never reported played.
constexpr int stalledPollsToEnd = 30;

// Where playback stands: the device counts bytes since it was opened or
// reset, so every restart of the count keeps the time it began at.
class PlayClock {
public:
    explicit PlayClock(int64_t bytesPerSecond) : bytesPerSecond_(bytesPerSecond) {}

    int64_t elapsedMs() const
    {
        return baseMs_ + static_cast<int64_t>(GetPlayPosition()) * 1000 / bytesPerSecond_;
    }
    // The device's count starts again from 0 at timeMs, in a format of bytesPerSecond.
    void restartAt(int64_t timeMs, int64_t bytesPerSecond)
    {
        baseMs_ = timeMs;
        bytesPerSecond_ = bytesPerSecond;
    }

private:
    int64_t baseMs_ = 0;
    int64_t bytesPerSecond_;
};

const char* selectionName(int32_t code)
{
    switch (code) {
        case VELOPHON_CHANNELS_LEFT:
            return "left only";
        case VELOPHON_CHANNELS_RIGHT:
            return "right only";
        case VELOPHON_CHANNELS_MIX:
            return "mixed";
        default:
            return nullptr;
    }
}

std::string details(const StreamSession& session, bool paused)
{
    const StreamParameters& p = session.parameters();
    std::string text =
        std::to_string(p.bitRateKbps) + " kbit/s  Layer " + layerName(p.layer) + "  " + modeName(p.mode);
    if (p.channels == 2) {
        if (const char* selection = selectionName(session.channelSelection()))
            text += std::string(" (") + selection + ")";
    }
    if (session.halfRate()) text += "  half rate";
    if (paused) text += "  [paused]";
    return text;
}

int32_t channelCodeOf(Key key)
{
    switch (key) {
        case Key::left:
            return VELOPHON_CHANNELS_LEFT;
        case Key::right:
            return VELOPHON_CHANNELS_RIGHT;
        case Key::mix:
            return VELOPHON_CHANNELS_MIX;
        default:
            return VELOPHON_CHANNELS_STEREO;
    }
}

}  // namespace

int runPlay(const PlayerOptions& options)
{
    chooseOutputDevice(options);
    const char* chosen = std::getenv("VELOPHON_OUTPUT");
    const std::string deviceName = chosen && *chosen ? chosen : "default";

    StreamSession session;
    if (!session.open(options.input)) return exitFailure;
    session.applySettings(options);
    if (!session.prepare(deviceName.c_str())) return stopSignalled() ? exitInterrupted : exitFailure;
    if (StartPlayback() == 0) return reportError("cannot open the output device '%s'", deviceName.c_str());
    if (options.volumePercent) {
        uint32_t level = static_cast<uint32_t>((*options.volumePercent * 0xFFFF + 50) / 100);
        SetVolume(level | level << 16);
    }

    // Keys only when the terminal is not the stream's source.
    KeyboardInput keys(!session.fedFromStandardInput());
    const bool showProgress = !options.quiet && progressVisible();
    const int64_t totalMs = session.durationMs();
    PlayClock clock(session.outputBytesPerSecond());
    bool paused = false;
    int drainedPolls = 0;
    int stalledPolls = 0;
    uint32_t lastPosition = 0;
    int status = exitSuccess;
    // Where the library's frame count began when it met its first gap.
    int64_t damageStartMs = 0;
    if (options.verbose) reportNotice("%s", describeStream(session).c_str());

    for (;;) {
        Key key = keys.waitForKey(pollIntervalMs);
        if (stopSignalled()) {
            status = exitInterrupted;
            break;
        }
        if (key == Key::quit) break;
        if (key == Key::pauseResume) {
            paused = !paused;
            // The device itself pauses: it stays open and resumes where it stood.
            Control(paused ? VELOPHON_CMD_DEVICE_PAUSE : VELOPHON_CMD_DEVICE_RESTART, 0);
        } else if ((key == Key::seekBack || key == Key::seekForward) && session.canSeek()) {
            int64_t target = clock.elapsedMs() + (key == Key::seekForward ? seekStepMs : -seekStepMs);
            if (target < 0) target = 0;
            if (totalMs >= 0 && target > totalMs) target = totalMs;
            // The device's count restarts at the reset of the halt.
            int64_t heard = clock.elapsedMs();
            HaltOutput();
            int64_t reached = session.seekTo(target);
            clock.restartAt(reached >= 0 ? reached : heard, session.outputBytesPerSecond());
            // The library counts frames again from here; a first gap will be after it.
            if (Control(VELOPHON_CMD_DAMAGE_REPORT, 0) == 0) damageStartMs = reached >= 0 ? reached : heard;
            RestartPlayback();
            drainedPolls = 0;
        } else if (key == Key::left || key == Key::right || key == Key::mix || key == Key::stereo) {
            int32_t code = channelCodeOf(key);
            int64_t now = clock.elapsedMs();
            session.setChannelSelection(code);
            // A rebuild reopens the device: its count starts again, in the new format.
            if (SelectChannels(code) != 0) {
                clock.restartAt(now, session.outputBytesPerSecond());
                if (paused) Control(VELOPHON_CMD_DEVICE_PAUSE, 0);
            } else if (session.parameters().channels == 2) {
                clearProgressLine();
                return reportError("cannot reopen the output device '%s'", deviceName.c_str());
            }
            drainedPolls = 0;
        }

        const bool ended = !paused && Control(VELOPHON_CMD_END_REACHED, 0) != 0;
        if (ended && Control(VELOPHON_CMD_OUTPUT_DRAINED, 0) != 0) {
            if (++drainedPolls >= drainedPollsToEnd) break;
        } else {
            drainedPolls = 0;
        }
        const uint32_t position = GetPlayPosition();
        stalledPolls = ended && position == lastPosition ? stalledPolls + 1 : 0;
        lastPosition = position;
        if (stalledPolls >= stalledPollsToEnd) break;
        if (showProgress) {
            session.refreshBitRate();
            showProgressLine(
                progressLine(clock.elapsedMs(), totalMs, details(session, paused), terminalColumns()));
        }
    }
    clearProgressLine();
    if (!options.quiet && status == exitSuccess) {
        const std::string damage =
            damageNotice(damageStartMs, session.samplesPerFrame(), session.parameters().sampleRateHz);
        if (!damage.empty()) reportNotice("%s", damage.c_str());
    }
    if (status == exitSuccess) status = session.reportSkippedFrames(lastPosition > 0, options.quiet, status);
    session.close();
    return status;
}

}  // namespace velophon::player
