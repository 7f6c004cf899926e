// SPDX-License-Identifier: MIT
// decode: the stream into a WAVE file (or raw PCM on standard output),
// block by block on this thread, without a device. A file decodes through a
// decoder handle of its own; a stream fed as it arrives (standard input, a
// FIFO) and the echo, which only the library's single instance applies, go
// through the library's file commands.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>

#include "commands.h"
#include "damage_notice.h"
#include "messages.h"
#include "pcm_tap.h"
#include "progress.h"
#include "stream_session.h"
#include "terminal.h"
#include "velophon.h"
#include "velophon_decoder.h"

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

// The WAVE header the library writes for the prepared stream's output.
std::string libraryWaveHeader()
{
    const int fd = memfd_create("velophon-wave-header", MFD_CLOEXEC);
    if (fd < 0) return {};
    Control(VELOPHON_CMD_WRITE_WAV_HEADER, fd);
    std::string header(256, '\0');
    const ssize_t got = pread(fd, header.data(), header.size(), 0);
    ::close(fd);
    header.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return header;
}

// The decoded PCM of a file through a decoder handle, block by block, in the
// bytes a WAVE file holds: 16-bit values, 24-bit ones in 3 bytes, or floats.
class HandleBlocks {
public:
    HandleBlocks() = default;
    ~HandleBlocks() { velophon_close(decoder_); }
    HandleBlocks(const HandleBlocks&) = delete;
    HandleBlocks& operator=(const HandleBlocks&) = delete;

    // Opens the file with the options' settings; reports a failure.
    bool open(const PlayerOptions& options, const StreamSession& session)
    {
        int error = VELOPHON_OK;
        decoder_ = velophon_open_file(options.input.c_str(), &error);
        if (decoder_ == nullptr) {
            reportError("cannot decode %s: %s", session.displayName().c_str(), velophon_strerror(error));
            return false;
        }
        bits_ = options.sampleBits;
        const float* gains = session.equaliserGains();
        velophon_format format{};
        if (velophon_set_channels(decoder_, options.channels) != VELOPHON_OK ||
            velophon_set_half_rate(decoder_, options.halfRate) != VELOPHON_OK ||
            velophon_set_gapless(decoder_, options.gapless) != VELOPHON_OK ||
            velophon_set_precise(decoder_, options.precise || bits_ != 16) != VELOPHON_OK ||
            (gains != nullptr && velophon_set_equaliser(decoder_, gains, 32) != VELOPHON_OK) ||
            velophon_get_format(decoder_, &format) != VELOPHON_OK) {
            reportError("cannot decode %s with these settings", session.displayName().c_str());
            return false;
        }
        channels_ = format.channels;
        values_ = std::make_unique<int32_t[]>(blockFrames * 2);
        bytes_ = std::make_unique<char[]>(blockFrames * 2 * 4);
        return true;
    }
    bool ended() const { return ended_; }
    // A failure other than the stream's end or a change of its rate, else VELOPHON_OK.
    int error() const { return error_; }
    // The next block; empty once the stream has ended.
    std::string_view next()
    {
        if (ended_) return {};
        long got = 0;
        if (bits_ == 16) {
            got = velophon_read_s16(decoder_, reinterpret_cast<int16_t*>(bytes_.get()), blockFrames);
        } else if (bits_ == 24) {
            got = velophon_read_s24(decoder_, values_.get(), blockFrames);
        } else {
            got = velophon_read_f32(decoder_, reinterpret_cast<float*>(bytes_.get()), blockFrames);
        }
        if (got <= 0) {
            ended_ = true;
            if (got < 0 && got != VELOPHON_ERR_RATE_CHANGED) error_ = static_cast<int>(got);
            return {};
        }
        const size_t values = static_cast<size_t>(got) * static_cast<size_t>(channels_);
        if (bits_ != 24) return {bytes_.get(), values * static_cast<size_t>(bits_ / 8)};
        // The low three bytes of each value, least significant first.
        char* out = bytes_.get();
        for (size_t i = 0; i < values; ++i) {
            const auto value = static_cast<uint32_t>(values_[i]);
            *out++ = static_cast<char>(value & 0xFF);
            *out++ = static_cast<char>(value >> 8 & 0xFF);
            *out++ = static_cast<char>(value >> 16 & 0xFF);
        }
        return {bytes_.get(), values * 3};
    }
    velophon_report report() const
    {
        velophon_report report{};
        velophon_get_report(decoder_, &report);
        return report;
    }

private:
    static constexpr size_t blockFrames = 8 * 1152;
    velophon_decoder* decoder_ = nullptr;
    int32_t bits_ = 16;
    int32_t channels_ = 0;
    bool ended_ = false;
    int error_ = VELOPHON_OK;
    std::unique_ptr<int32_t[]> values_;
    std::unique_ptr<char[]> bytes_;
};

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

    const bool throughHandle = !session.fed() && !(options.echoUnits && *options.echoUnits > 0);
    HandleBlocks handle;
    PcmTap tap;
    if (throughHandle) {
        if (!handle.open(options, session)) return exitFailure;
    } else if (!tap.open()) {
        return reportError("cannot decode: no pipe for the decoded audio (%s)", std::strerror(errno));
    }
    // The header tells the size of one sample frame, whatever the format.
    std::string header;
    if (throughHandle) {
        header = libraryWaveHeader();
    } else {
        Control(VELOPHON_CMD_WRITE_WAV_HEADER, tap.input());
        header = tap.take();
    }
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
    auto more = [&] { return throughHandle ? !handle.ended() : Control(VELOPHON_CMD_END_REACHED, 0) == 0; };
    while (complete && pcmBytes < keepBytes && more()) {
        if (stopSignalled()) {
            interrupted = true;
            break;
        }
        std::string_view block;
        if (throughHandle) {
            block = handle.next();
        } else {
            Control(VELOPHON_CMD_DECODE_TO_FILE, tap.input());
            block = tap.take();
        }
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
                complete = complete && pwrite(fd, sizes.data(), 4,
                                              start + static_cast<off_t>(layout.factCountOffset)) == 4;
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
    if (throughHandle && handle.error() != VELOPHON_OK) {
        return reportError("cannot read %s: %s", session.displayName().c_str(),
                           velophon_strerror(handle.error()));
    }
    const velophon_report report = throughHandle ? handle.report() : velophon_report{-1, 0, 0, 0, -1};
    const int64_t skipped = throughHandle ? report.skipped_frames : Control(VELOPHON_CMD_SKIPPED_FRAMES, 0);
    // Frames of a kind the library skips have their own report below.
    if (decodedBytes == 0 && skipped == 0) {
        return reportError("%s holds no decodable audio", session.displayName().c_str());
    }
    if (options.startMs && decodedBytes <= skipBytes) {
        return reportError("%s ends before %s", session.displayName().c_str(),
                           formatTime(*options.startMs).c_str());
    }
    if (!options.quiet) {
        const StreamParameters& p = session.parameters();
        const VelophonDamageReport damageCounts{report.damage_gaps, report.damage_frames,
                                                report.first_damage_frame};
        const std::string damage =
            throughHandle ? damageNotice(damageCounts, 0, session.samplesPerFrame(), p.sampleRateHz)
                          : damageNotice(0, session.samplesPerFrame(), p.sampleRateHz);
        if (!damage.empty()) reportNotice("%s", damage.c_str());
    }
    if (!raw && seekable && pcmBytes + header.size() - 8 > 0xFFFFFFFFu) {
        reportNotice("the decoded audio exceeds the 4 GiB a WAVE file can describe; its sizes are wrong");
    }
    if (session.reportRateChange(exitSuccess, report.changed_rate) != exitSuccess) return exitFailure;
    return session.reportSkippedFrames(decodedBytes > 0, options.quiet, exitSuccess, skipped);
}

}  // namespace velophon::player
