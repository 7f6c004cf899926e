// SPDX-License-Identifier: MIT
#include "stream_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "decode/stream_tables.h"
#include "lombrix.h"
#include "messages.h"
#include "terminal.h"
#include "velophon.h"

namespace velophon::player {

namespace {

// How far standard input is read ahead of the decoder.
constexpr uint32_t maximumQueuedBytes = 1u << 20;

bool fileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// A sound card listed by ALSA, or a sound server the default device may reach.
bool soundDeviceLikely()
{
    std::ifstream cards("/proc/asound/cards");
    std::string firstLine;
    if (cards && std::getline(cards, firstLine) && firstLine.find("no soundcards") == std::string::npos &&
        !firstLine.empty()) {
        return true;
    }
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server) return true;
    // A configuration of the user's or the system's may define the default
    // PCM without any card (a network sink, a file, a plug of its own).
    if (const char* home = std::getenv("HOME"); home && *home && fileExists(std::string(home) + "/.asoundrc"))
        return true;
    if (fileExists("/etc/asound.conf")) return true;
    if (const char* config = std::getenv("ALSA_CONFIG_PATH"); config && *config) return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::string dir = runtime;
        if (fileExists(dir + "/pulse/native") || fileExists(dir + "/pipewire-0")) return true;
    }
    return false;
}

}  // namespace

const char* layerName(int32_t layer)
{
    switch (layer) {
        case 1:
            return "I";
        case 2:
            return "II";
        case 3:
            return "III";
        default:
            return "?";
    }
}

const char* versionName(int32_t version)
{
    switch (version) {
        case 1:
            return "MPEG-1";
        case 2:
            return "MPEG-2";
        case 25:
            return "MPEG-2.5";
        default:
            return "?";
    }
}

const char* modeName(int32_t mode)
{
    switch (mode) {
        case 0:
            return "stereo";
        case 1:
            return "joint stereo";
        case 2:
            return "dual channel";
        case 3:
            return "single channel";
        default:
            return "?";
    }
}

std::string deviceOpenFailure(const std::string& deviceName)
{
    std::string text = "cannot open the output device '" + deviceName + "'";
    if (const auto* why = reinterpret_cast<const char*>(Control(VELOPHON_CMD_DEVICE_FAILURE, 0)))
        text += std::string(": ") + why;
    return text;
}

std::string describeStream(const StreamSession& session)
{
    const StreamParameters& p = session.parameters();
    std::string text = session.displayName() + ": Layer " + layerName(p.layer) + ", " +
                       std::to_string(p.sampleRateHz) + " Hz, " + modeName(p.mode) + ", ";
    text += p.bitRateKbps > 0 ? std::to_string(p.bitRateKbps) + " kbit/s" : std::string("free format");
    return text;
}

void chooseOutputDevice(const PlayerOptions& options)
{
    if (options.device) {
        setenv("VELOPHON_OUTPUT", options.device->c_str(), 1);
        return;
    }
    if (const char* chosen = std::getenv("VELOPHON_OUTPUT"); chosen && *chosen) return;
    if (!soundDeviceLikely()) {
        setenv("VELOPHON_OUTPUT", "null", 1);
        if (!options.quiet) {
            if (options.command == Command::bench)
                reportNotice("no sound device found: the benchmark writes to the null device");
            else
                reportNotice("no sound device found, playing to the null device");
        }
    }
}

void useSilentDevice()
{
    setenv("VELOPHON_OUTPUT", "null:fast", 1);
}

StreamSession::~StreamSession()
{
    close();
}

bool StreamSession::open(const std::string& input)
{
    input_ = input;
    if (input == "-") return attachInput(STDIN_FILENO, true);
    // Look at the path first: the library only says that it failed, not why.
    // Without a writer a FIFO would block a plain open for ever.
    int fd = ::open(input.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reportError("cannot open '%s': %s", input.c_str(), std::strerror(errno));
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) info.st_mode = 0;
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        reportError("cannot %s '%s': it is a directory", commandVerb(), input.c_str());
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        // A FIFO, a character device or a socket cannot seek nor be read
        // twice: it is fed to the library as it arrives, like standard input.
        struct stat standardInput;
        const bool isStandardInput = fstat(STDIN_FILENO, &standardInput) == 0 &&
                                     standardInput.st_dev == info.st_dev &&
                                     standardInput.st_ino == info.st_ino;
        return attachInput(fd, isStandardInput);
    }
    ::close(fd);
    int32_t handle = 0;
    {
        const UninterruptibleCall indexing;
        handle = OpenStream(input.c_str());
    }
    if (handle == 0) {
        reportError("'%s' holds no MPEG audio frames", input.c_str());
        return false;
    }
    if (handle < 0) {
        reportError("cannot open '%s' as an MPEG audio stream", input.c_str());
        return false;
    }
    open_ = true;
    return true;
}

bool StreamSession::attachInput(int fd, bool standardInput)
{
    lombrixFeedReset();
    AttachStream(0);
    inputFd_ = fd;
    standardInput_ = standardInput;
    fed_ = true;
    open_ = true;
    stopFeeding_.store(false);
    feeder_ = std::thread([this] { feedInput(); });
    return true;
}

void StreamSession::feedInput()
{
    static char buffer[65536];
    for (;;) {
        // The system layer queues whatever it is given: stay a little ahead of
        // the decoder instead of holding the whole stream in memory.
        while (sysQueuedAmount() > maximumQueuedBytes && !stopFeeding_.load() && !stopSignalled()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pollfd in{inputFd_, POLLIN, 0};
        // Wake now and then to see whether the player is stopping; on Ctrl-C
        // the feed ends, so that a read waiting for bytes returns. A FIFO
        // without a writer reports nothing here until one comes.
        int ready = poll(&in, 1, 100);
        if (stopFeeding_.load() || stopSignalled()) break;
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;
        ssize_t count = read(inputFd_, buffer, sizeof buffer);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) break;
        lombrixFeed(buffer, static_cast<size_t>(count));
    }
    lombrixFeedEnd();
}

void StreamSession::applySettings(const PlayerOptions& options)
{
    channels_ = options.channels;
    halfRate_ = options.halfRate;
    SelectChannels(options.channels);
    SetRateMode(options.halfRate ? 1 : 0);
    Control(VELOPHON_CMD_SET_GAPLESS, options.gapless ? 1 : 0);
    gapless_ = options.gapless;
    Control(VELOPHON_CMD_SET_PRECISE, options.precise ? 1 : 0);
    Control(VELOPHON_CMD_SET_SAMPLE_FORMAT, options.sampleBits);
    sampleBits_ = options.sampleBits;
    if (options.framesPerBuffer) Control(VELOPHON_CMD_FRAMES_PER_BUFFER, *options.framesPerBuffer);
    if (options.echoUnits) Control(VELOPHON_CMD_ECHO_DELAY, *options.echoUnits);
    // An overall gain is the same gain on every subband.
    const double gainDb = options.gainDb + replayGainDb(options);
    hasGains_ = !options.equaliserDb.empty() || gainDb != 0.0;
    if (hasGains_) {
        equaliserFactors(options.equaliserDb, gainDb, gains_);
        Control(VELOPHON_CMD_SET_EQUALISER, reinterpret_cast<intptr_t>(gains_));
    }
}

bool StreamSession::prepare(const char* deviceName)
{
    int32_t ready = PreparePlayback(0);
    readParameters();
    // Ctrl-C while the first frame was awaited on standard input: nothing to report.
    if (stopSignalled()) return false;
    if (parameters_.layer < 1 || parameters_.layer > 3 || parameters_.sampleRateHz == 0) {
        if (input_ == "-") return reportError("standard input holds no MPEG audio frames") == 0;
        return reportError("'%s' holds no MPEG audio frames", input_.c_str()) == 0;
    }
    if (ready == 0 && deviceName) return reportError("%s", deviceOpenFailure(deviceName).c_str()) == 0;
    return true;
}

int StreamSession::reportSkippedFrames(bool decodedAny, bool quiet, int status, int64_t skipped) const
{
    if ((skipped < 0 ? Control(VELOPHON_CMD_SKIPPED_FRAMES, 0) : skipped) == 0) return status;
    const std::string name = displayName();
    if (!decodedAny) return reportError("%s holds frames that velophon cannot decode", name.c_str());
    if (!quiet) reportNotice("%s holds frames that velophon cannot decode: they were skipped", name.c_str());
    return status;
}

int StreamSession::reportRateChange(int status, int64_t changedRate) const
{
    if (changedRate < 0) changedRate = Control(VELOPHON_CMD_RATE_CHANGE, 0);
    if (changedRate == 0) return status;
    return reportError("%s changes its sampling rate from %d Hz to %d Hz: decoding stopped there",
                       displayName().c_str(), static_cast<int>(parameters_.sampleRateHz),
                       static_cast<int>(changedRate));
}

void StreamSession::readParameters()
{
    parameters_.layer = static_cast<int32_t>(Control(VELOPHON_CMD_LAYER, 0));
    parameters_.version = static_cast<int32_t>(Control(VELOPHON_CMD_GET_VERSION, 0));
    const intptr_t rateIndex = Control(VELOPHON_CMD_SAMPLE_RATE_INDEX, 0);
    parameters_.sampleRateHz =
        rateIndex >= 0 && rateIndex < 4 ? streamSampleRatesHz[versionRow(parameters_.version)][rateIndex] : 0;
    parameters_.mode = static_cast<int32_t>(Control(VELOPHON_CMD_MODE, 0));
    parameters_.channels = parameters_.mode == 3 ? 1 : 2;
    parameters_.bitRateKbps = GetBitRate() / 1024;
}

void StreamSession::refreshBitRate()
{
    parameters_.bitRateKbps = GetBitRate() / 1024;
}

double StreamSession::replayGainDb(const PlayerOptions& options) const
{
    if (options.replayGain == PlayerOptions::ReplayGain::off) return 0.0;
    const LombrixTags* t = tags();
    if (t == nullptr) return 0.0;
    // The album's gain when asked for and given, else the track's.
    const char* text = options.replayGain == PlayerOptions::ReplayGain::album && t->albumGain[0]
                           ? t->albumGain
                           : t->trackGain;
    char* end = nullptr;
    const double db = std::strtod(text, &end);
    if (end == text || !std::isfinite(db) || db < -60.0 || db > 60.0) {
        if (options.verbose) reportNotice("%s gives no ReplayGain: played as it is", displayName().c_str());
        return 0.0;
    }
    return db;
}

const LombrixTags* StreamSession::tags() const
{
    if (!open_ || fed_) return nullptr;
    return reinterpret_cast<const LombrixTags*>(StreamRequest(LOMBRIX_REQUEST_TAGS, 0));
}

std::string StreamSession::tagLine() const
{
    const LombrixTags* t = tags();
    if (t == nullptr) return "";
    const std::string artist = t->artist;
    const std::string title = t->title;
    if (!artist.empty() && !title.empty()) return artist + " \u2013 " + title;
    return artist.empty() ? title : artist;
}

int32_t StreamSession::outputChannels() const
{
    return parameters_.channels == 2 && channels_ == VELOPHON_CHANNELS_STEREO ? 2 : 1;
}

int32_t StreamSession::outputRate() const
{
    return halfRate_ ? parameters_.sampleRateHz / 2 : parameters_.sampleRateHz;
}

int32_t StreamSession::outputBytesPerSecond() const
{
    return outputRate() * outputChannels() * (sampleBits_ / 8);
}

int64_t StreamSession::durationMs() const
{
    if (!open_) return -1;
    if (gapless_ && !fed_ && parameters_.sampleRateHz > 0) {
        const intptr_t samples = StreamRequest(LOMBRIX_REQUEST_LENGTH_SAMPLES, 0);
        if (samples >= 0)
            return (static_cast<int64_t>(samples) * 1000 + parameters_.sampleRateHz / 2) /
                   parameters_.sampleRateHz;
    }
    return streamDurationMs();
}

int64_t StreamSession::streamDurationMs() const
{
    if (!open_) return -1;
    // A fed stream's requests go to the system layer itself (the library
    // passes requests on for streams opened by path only).
    intptr_t duration =
        fed_ ? sysPassThrough(LOMBRIX_REQUEST_DURATION_MS, 0) : StreamRequest(LOMBRIX_REQUEST_DURATION_MS, 0);
    return duration < 0 ? -1 : static_cast<int64_t>(duration);
}

bool StreamSession::systemStream() const
{
    if (!open_) return false;
    return (fed_ ? sysPassThrough(LOMBRIX_REQUEST_SYSTEM_STREAM, 0)
                 : StreamRequest(LOMBRIX_REQUEST_SYSTEM_STREAM, 0)) == 1;
}

bool StreamSession::canSeek() const
{
    return open_ && !fed_;
}

int64_t StreamSession::seekTo(int64_t timeMs) const
{
    if (!canSeek()) return -1;
    intptr_t reached = StreamRequest(LOMBRIX_REQUEST_SEEK_MS, static_cast<intptr_t>(timeMs));
    return reached < 0 ? -1 : static_cast<int64_t>(reached);
}

void StreamSession::close()
{
    if (!open_) return;
    open_ = false;
    // The feed ends first, so that no read of the library is left waiting for bytes.
    if (feeder_.joinable()) {
        stopFeeding_.store(true);
        feeder_.join();
    }
    if (inputFd_ > STDIN_FILENO) ::close(inputFd_);
    inputFd_ = -1;
    // StopStream releases only a prepared stream; a stream that never got
    // that far is left for the process exit to close.
    StopStream();
}

}  // namespace velophon::player
