// SPDX-License-Identifier: MIT
// decode: the stream into a WAVE file (or raw PCM on standard output),
// buffer by buffer on this thread, without a device.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "commands.h"
#include "damage_notice.h"
#include "messages.h"
#include "pcm_tap.h"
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

// Writes all of bytes; false when the output refused them.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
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

    PcmTap tap;
    if (!tap.open())
        return reportError("cannot decode: no pipe for the decoded audio (%s)", std::strerror(errno));
    // The header tells the size of one sample frame, whatever the format.
    Control(VELOPHON_CMD_WRITE_WAV_HEADER, tap.input());
    std::string header(tap.take());
    WaveLayout layout;
    if (!readWaveLayout(header, layout))
        return reportError("cannot decode: the library wrote no WAVE header");
    header.resize(layout.headerBytes);

    const bool raw = options.output == "-";
    const int fd = openOutput(options.output);
    if (fd < 0) return exitFailure;
    // Where the writes start, when the output is a file; a pipe or a device
    // cannot be patched afterwards, so its WAVE header says "size unknown".
    // The null device takes every write and keeps no position.
    const off_t start = lseek(fd, 0, SEEK_CUR);
    const bool seekable = start >= 0 && !isNullDevice(fd);

    const bool showProgress = !options.quiet && progressVisible();
    if (options.verbose) reportNotice("%s", describeStream(session).c_str());
    const int64_t totalMs = session.durationMs();
    const int64_t bytesPerSecond = session.outputBytesPerSecond();
    auto nextRefresh = std::chrono::steady_clock::now();

    // The part of the decoded bytes that is output: whole sample frames from --start, for --length.
    const uint64_t frameBytes = layout.blockAlign;
    const uint64_t rate = static_cast<uint64_t>(session.outputRate());
    auto bytesOf = [&](int64_t ms) { return static_cast<uint64_t>(ms) * rate / 1000 * frameBytes; };
    const uint64_t skipBytes = options.startMs ? bytesOf(*options.startMs) : 0;
    const uint64_t keepBytes = options.lengthMs ? bytesOf(*options.lengthMs) : UINT64_MAX;

    bool complete = true;
    if (!raw) {
        if (!seekable) {
            putLittle32(header, layout.riffSizeOffset, 0xFFFFFFFFu);
            putLittle32(header, layout.dataSizeOffset, 0xFFFFFFFFu);
            if (layout.factCountOffset) putLittle32(header, layout.factCountOffset, 0xFFFFFFFFu);
        }
        complete = writeAll(fd, header.data(), header.size());
    }
    uint64_t decodedBytes = 0;
    uint64_t pcmBytes = 0;
    bool interrupted = false;
    while (complete && pcmBytes < keepBytes && Control(VELOPHON_CMD_END_REACHED, 0) == 0) {
        if (stopSignalled()) {
            interrupted = true;
            break;
        }
        Control(VELOPHON_CMD_DECODE_TO_FILE, tap.input());
        const std::string_view block = tap.take();
        // The block's part beyond --start and within --length.
        const uint64_t blockStart = decodedBytes;
        decodedBytes += block.size();
        const uint64_t from = std::max(blockStart, skipBytes);
        const uint64_t to =
            std::min(decodedBytes, skipBytes > UINT64_MAX - keepBytes ? UINT64_MAX : skipBytes + keepBytes);
        if (from < to) {
            complete = writeAll(fd, block.data() + (from - blockStart), static_cast<size_t>(to - from));
            pcmBytes += to - from;
        }
        if (showProgress && std::chrono::steady_clock::now() >= nextRefresh) {
            nextRefresh = std::chrono::steady_clock::now() + progressInterval;
            int64_t decodedMs = static_cast<int64_t>(decodedBytes) * 1000 / bytesPerSecond;
            showProgressLine("decoding " + progressLine(decodedMs, totalMs, "", terminalColumns() - 9));
        }
    }
    clearProgressLine();
    // Ctrl-C ends the feed from standard input, which then looks like the
    // stream's end: the signal, not the end flag, says the decode was cut.
    if (stopSignalled()) interrupted = true;

    if (complete && seekable) {
        // Whatever the file held past the new output goes.
        if (!raw && !cutOutput(fd)) complete = false;
        // The sizes in the header; only a file can be patched.
        if (!raw && complete) {
            std::string sizes(4, '\0');
            const uint64_t dataBytes = std::min<uint64_t>(pcmBytes, 0xFFFFFFFFu);
            putLittle32(
                sizes, 0,
                static_cast<uint32_t>(std::min<uint64_t>(dataBytes + header.size() - 8, 0xFFFFFFFFu)));
            complete = pwrite(fd, sizes.data(), 4, start + static_cast<off_t>(layout.riffSizeOffset)) == 4;
            putLittle32(sizes, 0, static_cast<uint32_t>(dataBytes));
            complete = complete &&
                       pwrite(fd, sizes.data(), 4, start + static_cast<off_t>(layout.dataSizeOffset)) == 4;
            if (layout.factCountOffset) {
                putLittle32(sizes, 0, static_cast<uint32_t>(dataBytes / frameBytes));
                complete = complete &&
                           pwrite(fd, sizes.data(), 4, start + static_cast<off_t>(layout.factCountOffset)) == 4;
            }
        }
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
    if (decodedBytes == 0 && Control(VELOPHON_CMD_SKIPPED_FRAMES, 0) == 0) {
        return reportError("%s holds no decodable audio", session.displayName().c_str());
    }
    if (options.startMs && decodedBytes <= skipBytes) {
        return reportError("%s ends before %s", session.displayName().c_str(),
                           formatTime(*options.startMs).c_str());
    }
    if (!options.quiet) {
        const StreamParameters& p = session.parameters();
        const std::string damage = damageNotice(0, session.samplesPerFrame(), p.sampleRateHz);
        if (!damage.empty()) reportNotice("%s", damage.c_str());
    }
    if (!raw && seekable && pcmBytes + header.size() - 8 > 0xFFFFFFFFu) {
        reportNotice("the decoded audio exceeds the 4 GiB a WAVE file can describe; its sizes are wrong");
    }
    if (session.reportRateChange(exitSuccess) != exitSuccess) return exitFailure;
    return session.reportSkippedFrames(decodedBytes > 0, options.quiet, exitSuccess);
}

}  // namespace velophon::player
