// SPDX-License-Identifier: MIT
// play: through the output device, following the playback with a progress
// line and keys until the stream has played out.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "commands.h"
#include "damage_notice.h"
#include "messages.h"
#include "next_file.h"
#include "play_list.h"
#include "progress.h"
#include "stream_session.h"
#include "terminal.h"
#include "velophon.h"

namespace velophon::player {

namespace {

// The library is looked at four times a second: the progress line keeps up,
// keys wake the wait at once, and an idle player costs few wake-ups. Once
// the stream's end is on the device, ten times a second, so that playback
// ends soon after the last sound (the device moves its position at least
// every eighth of a second while it plays, so two looks in a row at an
// unchanged one still mean a stall).
constexpr int pollIntervalMs = 250;
constexpr int endPollIntervalMs = 100;
constexpr int64_t seekStepMs = 10000;
// The end needs the library's word twice in a row: one look at an unchanged
// position can be a device between two position updates.
constexpr int drainedPollsToEnd = 2;
// After the end of the stream, a position that stands still this long ends
// playback even if a buffer is never reported played.
constexpr int stalledPollsToEnd = 3000 / endPollIntervalMs;
// Paced playback fills buffers of about this much sound unless
// --frames-per-buffer says otherwise: the feeder and the device then wake
// about ten times a second each, instead of once a frame.
constexpr int32_t pacedBufferMs = 100;

// Where playback stands: the device counts bytes since it was opened or
// reset, so every restart of the count keeps the time it began at. The count
// is 32 bits wide (it wraps after 6 hours at 48 kHz stereo): the clock
// follows it in 64 bits, as long as it is read more often than it wraps.
class PlayClock {
public:
    explicit PlayClock(int64_t bytesPerSecond) : bytesPerSecond_(bytesPerSecond) {}

    int64_t elapsedMs() const
    {
        const uint32_t now = GetPlayPosition();
        if (now < last_ && last_ - now > (1u << 31)) wraps_ += 1;
        last_ = now;
        const uint64_t bytes = (wraps_ << 32) + now;
        return baseMs_ + static_cast<int64_t>(bytes * 1000 / static_cast<uint64_t>(bytesPerSecond_));
    }
    // The device's count starts again from 0 at timeMs, in a format of bytesPerSecond.
    void restartAt(int64_t timeMs, int64_t bytesPerSecond)
    {
        baseMs_ = timeMs;
        bytesPerSecond_ = bytesPerSecond;
        wraps_ = 0;
        last_ = 0;
    }

private:
    int64_t baseMs_ = 0;
    int64_t bytesPerSecond_;
    mutable uint64_t wraps_ = 0;
    mutable uint32_t last_ = 0;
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
    std::string text = session.tagLine();
    if (!text.empty()) text += "  ";
    text += std::to_string(p.bitRateKbps) + " kbit/s  Layer " + layerName(p.layer) + "  " + modeName(p.mode);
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

// Frames per output buffer nearest to pacedBufferMs of sound (a Layer I
// fill unit is three frames), within what one buffer holds.
int32_t pacedFramesPerBuffer(const StreamParameters& p, int32_t sampleBits)
{
    if (p.sampleRateHz <= 0) return 1;
    const int32_t unitSamples = p.layer == 3 && p.version != 1 ? 576 : 1152;
    // A buffer holds 8 units of 16-bit output, 4 of the wider formats.
    const int32_t mostUnits = sampleBits == 16 ? 8 : 4;
    const int32_t units = (pacedBufferMs * p.sampleRateHz + 500 * unitSamples) / (1000 * unitSamples);
    return std::clamp(units, 1, mostUnits);
}

// How the playing of one file ended. followed: its last sample was heard
// and the next file, decoded into the same output, plays on.
enum class FileEnd { played, failed, next, previous, quit, interrupted, deviceFailed, followed };

// What one file hands the next when that one follows it in the same input:
// the library's stream and the device stay open, the clock runs on.
struct Following {
    std::unique_ptr<StreamSession> session;
    std::optional<PlayClock> clock;
    int64_t startMs = 0;     // where on the clock the next file begins
    int64_t durationMs = 0;  // how long it plays
};

// The next file can follow in the same input only when nothing is set per
// file: no start or length, gapless on (off, every file plays as today).
bool followingAllowed(const PlayerOptions& options, const StreamSession& session)
{
    return options.gapless && !options.startMs && !options.lengthMs && session.canSeek() &&
           !session.systemStream();
}

// Plays one file to its end, or until a key or a signal ends it. `next` is
// the file after it in the list (empty: none). A file that follows the one
// before comes with `following` set, and may hand it on the same way.
FileEnd playFile(const PlayerOptions& options, const std::string& input, const std::string& next,
                 const std::string& deviceName, KeyboardInput& keys, int position, int count,
                 Following& following)
{
    std::unique_ptr<StreamSession> ownSession;
    std::optional<PlayClock> ownClock;
    // Where this file begins on the clock.
    int64_t fileStartMs = 0;
    int64_t totalMs = -1;
    // Where the library's frame count began when it met its first gap.
    int64_t damageStartMs = 0;
    const bool followsPrevious = following.session != nullptr;
    if (followsPrevious) {
        ownSession = std::move(following.session);
        ownClock = std::move(following.clock);
        fileStartMs = following.startMs;
        totalMs = following.durationMs;
        ownSession->followWith(input);
    } else {
        ownSession = std::make_unique<StreamSession>();
        StreamSession& fresh = *ownSession;
        if (!fresh.open(input)) return FileEnd::failed;
        fresh.applySettings(options);
        if (!fresh.prepare(deviceName.c_str()))
            return stopSignalled() ? FileEnd::interrupted : FileEnd::failed;
        if (!options.framesPerBuffer)
            Control(VELOPHON_CMD_FRAMES_PER_BUFFER,
                    pacedFramesPerBuffer(fresh.parameters(), options.sampleBits));
        totalMs = fresh.durationMs();
        ownClock.emplace(fresh.outputBytesPerSecond());
        if (options.startMs && *options.startMs > 0) {
            if (!fresh.canSeek()) {
                reportError("cannot start %s at %s: it cannot seek", fresh.displayName().c_str(),
                            formatTime(*options.startMs).c_str());
                return FileEnd::failed;
            }
            const int64_t reached = fresh.seekTo(*options.startMs);
            if (reached < 0) {
                reportError("cannot start %s at %s", fresh.displayName().c_str(),
                            formatTime(*options.startMs).c_str());
                return FileEnd::failed;
            }
            RestartPlayback();
            ownClock->restartAt(reached, fresh.outputBytesPerSecond());
            damageStartMs = reached;
        }
        // The library stops filling at --length, to the sample, however fast the
        // device takes the buffers; the clock below only ends the wait.
        if (options.lengthMs && *options.lengthMs > 0)
            Control(VELOPHON_CMD_PLAY_LIMIT,
                    static_cast<intptr_t>(*options.lengthMs * fresh.outputRate() / 1000));
        if (StartPlayback() == 0) {
            reportError("%s", deviceOpenFailure(deviceName).c_str());
            return FileEnd::failed;
        }
        if (options.volumePercent) {
            uint32_t level = static_cast<uint32_t>((*options.volumePercent * 0xFFFF + 50) / 100);
            SetVolume(level | level << 16);
        }
    }
    StreamSession& session = *ownSession;
    PlayClock& clock = *ownClock;

    // A next file of the same format is decoded on into the same output
    // when this one's bytes end: no gap, and the device is not reopened.
    int64_t nextMs = -1;  // the next file's length, once it is queued
    if (!next.empty() && totalMs >= 0 && followingAllowed(options, session)) {
        const int64_t length = followingFileMs(next, session.parameters(), options.gapless).value_or(-1);
        if (length >= 0 && Control(VELOPHON_CMD_QUEUE_STREAM, reinterpret_cast<intptr_t>(next.c_str())) == 1)
            nextMs = length;
    }
    // The library's input has gone on into the next file while this one
    // still plays: its seeks and channel rebuilds would act on that file.
    auto inputMovedOn = [&] { return nextMs >= 0 && Control(VELOPHON_CMD_QUEUE_STREAM, 0) == 2; };

    const bool showProgress = !options.quiet && progressVisible();
    // The output stops where --length says, counted from where it began.
    const int64_t endMs = options.lengthMs ? clock.elapsedMs() + *options.lengthMs : -1;
    char listText[32] = "";
    if (count > 1) std::snprintf(listText, sizeof listText, "[%d/%d] ", position + 1, count);
    const std::string listPosition = listText;
    bool paused = false;
    int drainedPolls = 0;
    int stalledPolls = 0;
    uint32_t lastPosition = 0;
    FileEnd end = FileEnd::played;
    if (options.verbose) reportNotice("%s", describeStream(session).c_str());
    bool streamEnded = false;
    // The time heard of this file.
    auto elapsedMs = [&] { return clock.elapsedMs() - fileStartMs; };

    for (;;) {
        Key key = keys.waitForKey(streamEnded ? endPollIntervalMs : pollIntervalMs);
        if (stopSignalled()) {
            end = FileEnd::interrupted;
            break;
        }
        if (key == Key::quit) {
            end = FileEnd::quit;
            break;
        }
        if (key == Key::next || key == Key::previous) {
            end = key == Key::next ? FileEnd::next : FileEnd::previous;
            break;
        }
        if (key == Key::pauseResume) {
            paused = !paused;
            // The device itself pauses: it stays open and resumes where it stood.
            Control(paused ? VELOPHON_CMD_DEVICE_PAUSE : VELOPHON_CMD_DEVICE_RESTART, 0);
        } else if ((key == Key::seekBack || key == Key::seekForward) && session.canSeek() &&
                   !inputMovedOn()) {
            int64_t target = elapsedMs() + (key == Key::seekForward ? seekStepMs : -seekStepMs);
            if (target < 0) target = 0;
            if (totalMs >= 0 && target > totalMs) target = totalMs;
            // The device's count restarts at the reset of the halt.
            int64_t heard = elapsedMs();
            HaltOutput();
            int64_t reached = session.seekTo(target);
            clock.restartAt(reached >= 0 ? reached : heard, session.outputBytesPerSecond());
            fileStartMs = 0;
            // The library counts frames again from here; a first gap will be after it.
            if (Control(VELOPHON_CMD_DAMAGE_REPORT, 0) == 0) damageStartMs = reached >= 0 ? reached : heard;
            RestartPlayback();
            drainedPolls = 0;
        } else if ((key == Key::left || key == Key::right || key == Key::mix || key == Key::stereo) &&
                   !inputMovedOn()) {
            int32_t code = channelCodeOf(key);
            int64_t now = elapsedMs();
            session.setChannelSelection(code);
            // A rebuild reopens the device: its count starts again, in the new format.
            if (SelectChannels(code) != 0) {
                clock.restartAt(now, session.outputBytesPerSecond());
                fileStartMs = 0;
                if (paused) Control(VELOPHON_CMD_DEVICE_PAUSE, 0);
            } else if (session.parameters().channels == 2) {
                clearProgressLine();
                reportError("cannot reopen the output device '%s'", deviceName.c_str());
                return FileEnd::failed;
            }
            drainedPolls = 0;
        }

        // A device that stops mid-play ends the whole list: the next file would meet it too.
        if (const auto* why = reinterpret_cast<const char*>(Control(VELOPHON_CMD_DEVICE_FAILURE, 0))) {
            clearProgressLine();
            reportError("the output device '%s' failed: %s", deviceName.c_str(), why);
            end = FileEnd::deviceFailed;
            break;
        }
        if (endMs >= 0 && clock.elapsedMs() >= endMs) break;
        // This file is heard to its end and the next one is playing on.
        if (totalMs >= 0 && elapsedMs() >= totalMs && inputMovedOn()) {
            end = FileEnd::followed;
            break;
        }
        const bool ended = !paused && Control(VELOPHON_CMD_END_REACHED, 0) != 0;
        streamEnded = ended;
        if (ended && Control(VELOPHON_CMD_OUTPUT_DRAINED, 0) != 0) {
            if (++drainedPolls >= drainedPollsToEnd) break;
        } else {
            drainedPolls = 0;
        }
        const uint32_t playPosition = GetPlayPosition();
        stalledPolls = ended && playPosition == lastPosition ? stalledPolls + 1 : 0;
        lastPosition = playPosition;
        if (stalledPolls >= stalledPollsToEnd) break;
        if (showProgress) {
            session.refreshBitRate();
            showProgressLine(listPosition +
                             progressLine(elapsedMs(), totalMs, details(session, paused),
                                          terminalColumns() - static_cast<int>(listPosition.size())));
        }
    }
    clearProgressLine();
    if (end == FileEnd::followed) {
        following.session = std::move(ownSession);
        following.clock = std::move(ownClock);
        following.startMs = fileStartMs + totalMs;
        following.durationMs = nextMs;
        return end;
    }
    if (!options.quiet && end == FileEnd::played) {
        const std::string damage =
            damageNotice(damageStartMs, session.samplesPerFrame(), session.parameters().sampleRateHz);
        if (!damage.empty()) reportNotice("%s", damage.c_str());
    }
    if (end == FileEnd::played && session.reportRateChange(exitSuccess) != exitSuccess) end = FileEnd::failed;
    if (end == FileEnd::played &&
        session.reportSkippedFrames(lastPosition > 0, options.quiet, exitSuccess) != 0)
        end = FileEnd::failed;
    session.close();
    return end;
}

}  // namespace

int runPlay(const PlayerOptions& options)
{
    chooseOutputDevice(options);
    const char* chosen = std::getenv("VELOPHON_OUTPUT");
    const std::string deviceName = chosen && *chosen ? chosen : "default";

    std::vector<std::string> list = expandPlayList(options.inputs);
    if (list.empty()) return reportError("nothing to play: no audio files in what was given");
    // Keys only when the terminal is not the stream's source.
    const bool fromStandardInput = list.size() == 1 && list[0] == "-";
    KeyboardInput keys(!fromStandardInput);
    std::mt19937 random(std::random_device{}());

    bool anyFailed = false;
    for (int32_t pass = 0; options.loops == 0 || pass < options.loops; ++pass) {
        if (options.shuffle) std::shuffle(list.begin(), list.end(), random);
        int failedInARow = 0;
        Following following;
        for (size_t index = 0; index < list.size();) {
            const std::string next = index + 1 < list.size() ? list[index + 1] : std::string();
            const FileEnd end = playFile(options, list[index], next, deviceName, keys,
                                         static_cast<int>(index), static_cast<int>(list.size()), following);
            if (end == FileEnd::interrupted) return exitInterrupted;
            if (end == FileEnd::deviceFailed) return exitFailure;
            if (end == FileEnd::quit) return anyFailed ? exitFailure : exitSuccess;
            if (end == FileEnd::failed) {
                anyFailed = true;
                ++failedInARow;
            } else {
                failedInARow = 0;
            }
            if (end == FileEnd::previous) {
                if (index > 0) --index;
            } else {
                ++index;
            }
        }
        // A list none of whose files plays is not looped for ever.
        if (failedInARow == static_cast<int>(list.size())) break;
    }
    return anyFailed ? exitFailure : exitSuccess;
}

}  // namespace velophon::player
