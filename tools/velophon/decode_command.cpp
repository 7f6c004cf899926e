// decode: the stream into a WAVE file (or raw PCM on standard output),
// buffer by buffer on this thread, without a device.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "commands.h"
#include "damage_notice.h"
#include "messages.h"
#include "progress.h"
#include "stream_session.h"
#include "terminal.h"
#include "velophon.h"

namespace velophon::player {

namespace {

bool isNullDevice(int fd)
{
    struct stat output {};
    struct stat null {};
    return fstat(fd, &output) == 0 && S_ISCHR(output.st_mode) && stat("/dev/null", &null) == 0 &&
           output.st_rdev == null.st_rdev;
}

constexpr auto progressInterval = std::chrono::milliseconds(200);

bool isRegularFile(int fd)
{
    struct stat output {};
    return fstat(fd, &output) == 0 && S_ISREG(output.st_mode);
}

// An existing file is not truncated when it is opened: it is written over in
// place and cut to its new length at the end (cutOutput), which spares the
// file system freeing all its blocks only to allocate them again. (A pipe or
// a device ignores truncation anyway.)
int openOutput(const std::string& path)
{
    if (path == "-") {
        if (isatty(STDOUT_FILENO)) {
            reportError("not writing PCM to a terminal: redirect standard output, or give -o FILE");
            return -1;
        }
        return STDOUT_FILENO;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) reportError("cannot create '%s': %s", path.c_str(), std::strerror(errno));
    return fd;
}

// True when the output path names the input file itself (through any link):
// decoding onto it would destroy the stream while it is read.
bool outputIsInput(const std::string& input, const std::string& output)
{
    if (input == "-" || output == "-") return false;
    struct stat in {};
    struct stat out {};
    return stat(input.c_str(), &in) == 0 && stat(output.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
           in.st_ino == out.st_ino;
}

// Cuts a regular output file at the current position, where the writes
// ended; true when there is nothing to cut or the cut succeeded.
bool cutOutput(int fd)
{
    if (!isRegularFile(fd)) return true;
    const off_t end = lseek(fd, 0, SEEK_CUR);
    return end >= 0 && ftruncate(fd, end) == 0;
}

}  // namespace

int runDecode(const PlayerOptions& options)
{
    useSilentDevice();
    if (outputIsInput(options.input, options.output)) {
        return reportError("'%s' is the input file: give another output", options.output.c_str());
    }
    StreamSession session;
    if (!session.open(options.input)) return exitFailure;
    session.applySettings(options);
    // Whole areas per write: the output is the same, with an eighth of the writes.
    if (!options.framesPerBuffer) Control(VELOPHON_CMD_FRAMES_PER_BUFFER, 8);
    if (!session.prepare(nullptr)) return stopSignalled() ? exitInterrupted : exitFailure;

    const bool raw = options.output == "-";
    const int fd = openOutput(options.output);
    if (fd < 0) return exitFailure;
    // Where the writes start, when the output is a file: a short write shows as a shorter end.
    // The null device takes every write and keeps no position, so there is
    // nothing to check or patch there.
    const off_t start = lseek(fd, 0, SEEK_CUR);
    const bool seekable = start >= 0 && !isNullDevice(fd);

    const bool showProgress = !options.quiet && progressVisible();
    if (options.verbose) reportNotice("%s", describeStream(session).c_str());
    const int64_t totalMs = session.durationMs();
    const int64_t bytesPerSecond = session.outputBytesPerSecond();
    auto nextRefresh = std::chrono::steady_clock::now();

    if (!raw) Control(VELOPHON_CMD_WRITE_WAV_HEADER, fd);
    uint64_t pcmBytes = 0;
    bool interrupted = false;
    while (Control(VELOPHON_CMD_END_REACHED, 0) == 0) {
        if (stopSignalled()) {
            interrupted = true;
            break;
        }
        pcmBytes += static_cast<uint64_t>(Control(VELOPHON_CMD_DECODE_TO_FILE, fd));
        if (showProgress && std::chrono::steady_clock::now() >= nextRefresh) {
            nextRefresh = std::chrono::steady_clock::now() + progressInterval;
            int64_t decodedMs = static_cast<int64_t>(pcmBytes) * 1000 / bytesPerSecond;
            showProgressLine("decoding " + progressLine(decodedMs, totalMs, "", terminalColumns() - 9));
        }
    }
    clearProgressLine();
    // Ctrl-C ends the feed from standard input, which then looks like the
    // stream's end: the signal, not the end flag, says the decode was cut.
    if (stopSignalled()) interrupted = true;

    bool complete = true;
    if (seekable) {
        const off_t expected = start + static_cast<off_t>(pcmBytes) + (raw ? 0 : 44);
        complete = lseek(fd, 0, SEEK_CUR) == expected;
        // Whatever the file held past the new output goes.
        if (!raw && !cutOutput(fd)) complete = false;
        // The sizes in the header; only a file can be patched.
        if (!raw) Control(VELOPHON_CMD_FINISH_WAV_FILE, fd);
    }
    const char* name = raw ? "standard output" : options.output.c_str();
    if (!raw && ::close(fd) != 0) complete = false;
    if (!complete) return reportError("writing to '%s' failed: the output is incomplete", name);
    if (interrupted) {
        const std::string output = raw ? std::string("on standard output") : "'" + options.output + "'";
        reportError("interrupted: the output %s is incomplete (%s decoded)", output.c_str(),
                    formatTime(static_cast<int64_t>(pcmBytes) * 1000 / bytesPerSecond).c_str());
        return exitInterrupted;
    }
    // Frames of a kind the library skips have their own report below.
    if (pcmBytes == 0 && Control(VELOPHON_CMD_SKIPPED_FRAMES, 0) == 0) {
        return reportError("%s holds no decodable audio", session.displayName().c_str());
    }
    if (!options.quiet) {
        const StreamParameters& p = session.parameters();
        const std::string damage = damageNotice(0, session.samplesPerFrame(), p.sampleRateHz);
        if (!damage.empty()) reportNotice("%s", damage.c_str());
    }
    if (!raw && pcmBytes + 36 > 0xFFFFFFFFu) {
        reportNotice("the decoded audio exceeds the 4 GiB a WAVE file can describe; its sizes are wrong");
    }
    return session.reportSkippedFrames(pcmBytes > 0, options.quiet, exitSuccess);
}

}  // namespace velophon::player
