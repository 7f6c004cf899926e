// SPDX-License-Identifier: MIT
#include "stress/export_sequences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>

#include "boundary/library_state.h"
#include "lombrix.h"
#include "platform/os_services.h"
#include "platform/test_hooks.h"
#include "support/decode_harness.h"
#include "support/scripted_device.h"
#include "support/test_files.h"
#include "velophon.h"

namespace velophon::test {

namespace {

namespace fs = std::filesystem;
using platform::ScriptedCall;

// Heads of streams of each layer, cut inside a frame and off a chunk boundary
// so that the end of the stream is never on a 2048-byte read.
struct StreamChoice {
    const char* name;
    // Most bytes kept of the source; a shorter one is used whole. The 12000 of l2-fl10, for
    // example, are five reads of 2048 bytes and 1760 bytes of a sixth.
    size_t bytes;
};
constexpr StreamChoice streamChoices[] = {{"l2-fl10", 12000}, {"l1-fl1", 9001}, {"l3-sin1k0db", 15003}};

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file descriptor for capture and decoding into a file, removed at once so
// nothing is left behind; the descriptor keeps the file.
int anonymousFile(const std::string& folder, int flags)
{
    // mkstemp writes the chosen name over the X's, so the name has to be a mutable string of its
    // own. A failure gives -1, which callers pass on to the library as a bad handle.
    std::string name = folder + "/capture-XXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0) return -1;
    unlink(name.c_str());
    if (flags == O_RDONLY) {
        // A read-only handle: writes through it fail.
        int readOnly = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY);
        // The file has no name any more, but opening it through /proc/self/fd still reaches it. A
        // fresh open is needed because a dup would share the read-write mode. Only after that may
        // the first descriptor go, since it is what keeps the file alive until then. The caller
        // owns the descriptor returned.
        close(fd);
        return readOnly;
    }
    return fd;
}

// Reads the whole file from offset 0 with pread, so it does not matter where the library's writes
// left the file position. The status starts zeroed: if fstat fails on a bad descriptor the size is
// 0 and the result is empty. A short read also gives an empty result rather than a partly filled
// one.
std::vector<uint8_t> fileContents(int fd)
{
    struct stat status {};
    fstat(fd, &status);
    std::vector<uint8_t> bytes(static_cast<size_t>(status.st_size));
    if (!bytes.empty() && pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        bytes.clear();
    return bytes;
}

// One seeded run of calls against the library: random steps, then a playback that must come out
// exact. It holds a reference to the streams, so they must outlive it. The same seed repeats the
// same draws with the same standard library, as the distributions are not specified bit for bit
// across implementations.
class Sequence {
public:
    Sequence(const StressStreams& playedStreams, StressDevice playedDevice, uint32_t seed)
        : streams(playedStreams), device(playedDevice), random(seed)
    {
    }

    void run(int steps)
    {
        // The first failure ends the random steps and skips the clean playback, so the log stops
        // near its cause. The files are released either way.
        for (int step = 0; step < steps && outcome.clean; ++step) randomStep();
        if (outcome.clean) cleanPlayback();
        releaseFiles();
    }

    SequenceOutcome outcome;

private:
    // Gives 0 to below - 1, so below must be at least 1; pick(4) == 0 is true one time in four.
    int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); }
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    // The random steps log a library call before making it, so a call that hangs or fails is found
    // at the end of the list.
    void log(const std::string& call) { outcome.steps.push_back(call); }
    void fail(const std::string& what)
    {
        // The first failure is kept and later ones are dropped: after a refused StartPlayback, the
        // message that the end was not reached does not replace it.
        if (!outcome.clean) return;
        outcome.clean = false;
        outcome.failure = what;
    }
    const StressStream& someStream()
    {
        // Needs at least one stream: an empty list would ask pick for the range 0 to -1, which the
        // distribution does not allow.
        return streams.streams[static_cast<size_t>(pick(static_cast<int>(streams.streams.size())))];
    }

    // The host may begin a stream, or decode on its own thread, only while no
    // output runs; these are the calls after which output may run.
    void outputStarts() { outputMayRun = true; }
    void outputStops() { outputMayRun = false; }

    void openSomething()
    {
        // Five draws in seven open something that is no playable stream; the default takes 5 and 6
        // and opens a real one, which must succeed.
        switch (pick(7)) {
            case 0: {
                // 4096 characters and the closing null are one byte more than PATH_MAX on Linux,
                // which counts the null.
                std::string longPath(4096, 'a');
                longPath[0] = '/';
                log("OpenStream(a path of 4096 bytes)");
                const int32_t result = OpenStream(longPath.c_str());
                if (result > 0) fail("a path of 4096 bytes opened a stream");
                return;
            }
            case 1:
                log("OpenStream(directory)");
                if (OpenStream(streams.directoryPath.c_str()) > 0) fail("a directory opened as a stream");
                return;
            case 2:
                log("OpenStream(no audio)");
                if (OpenStream(streams.textPath.c_str()) != 0)
                    fail("a file without audio was not refused by the probe");
                return;
            case 3:
                log("OpenStream(only an ID3v2 tag)");
                // The result is not judged here, unlike the neighbouring cases; the step only has
                // to return.
                OpenStream(streams.tagOnlyPath.c_str());
                return;
            case 4:
                log("OpenStream(missing)");
                if (OpenStream((streams.folder + "/missing.mp2").c_str()) > 0) fail("a missing file opened");
                return;
            default: {
                const StressStream& stream = someStream();
                log("OpenStream(" + stream.path + ")");
                if (OpenStream(stream.path.c_str()) <= 0) fail("OpenStream refused a stream file");
                return;
            }
        }
    }

    void attachFed()
    {
        const StressStream& stream = someStream();
        // Any length from nothing to the whole stream, so the feed may be empty or stop in the
        // middle of a frame.
        const size_t bytes = static_cast<size_t>(between(0, static_cast<int>(stream.bytes.size())));
        log("AttachStream(0) fed " + std::to_string(bytes) + " bytes of " + stream.path);
        AttachStream(0);
        // A new feed, ended at once: no read of the library may wait on it.
        lombrixFeedReset();
        if (bytes > 0) lombrixFeed(stream.bytes.data(), bytes);
        lombrixFeedEnd();
    }

    void captureStep()
    {
        // Half of the draws turn capture off; the rest start it, with equal odds on no handle, a
        // read-only file, a closed descriptor and a working file.
        if (pick(2) == 0) {
            log("Control(3) capture off");
            Control(VELOPHON_CMD_CAPTURE_STOP, 0);
            return;
        }
        int fd = -1;
        switch (pick(4)) {
            case 0:
                log("Control(2, -1)");
                break;
            case 1:
                fd = anonymousFile(streams.folder, O_RDONLY);
                log("Control(2, read-only file)");
                break;
            case 2:
                // A handle the host closed already: writes fail with EBADF.
                fd = anonymousFile(streams.folder, O_RDWR);
                // The number stays in fd after the close, and that stale number is what the
                // library gets.
                close(fd);
                log("Control(2, closed file)");
                break;
            default:
                fd = anonymousFile(streams.folder, O_RDWR);
                log("Control(2, file)");
                break;
        }
        Control(VELOPHON_CMD_CAPTURE_START, fd);
        // The descriptor stays open until the sequence ends, since the
        // library may still write through it.
        if (fd >= 0 && fcntl(fd, F_GETFD) != -1) openFiles.push_back(fd);
    }

    void decodeOnHostThread()
    {
        if (pick(2) == 0) {
            log("Control(4)");
            Control(VELOPHON_CMD_FILL_FIRST_SLOT, 0);
            return;
        }
        // One file in three is read-only, so the header, the decoded data and the final sizes all
        // meet failing writes.
        int fd = anonymousFile(streams.folder, pick(3) == 0 ? O_RDONLY : O_RDWR);
        log("Control(11, 12 x3, 13)");
        Control(VELOPHON_CMD_WRITE_WAV_HEADER, fd);
        // Three calls whether or not the stream has ended, so decoding is also asked for past the
        // end and with nothing open. The results are not judged.
        for (int i = 0; i < 3; ++i) Control(VELOPHON_CMD_DECODE_TO_FILE, fd);
        Control(VELOPHON_CMD_FINISH_WAV_FILE, fd);
        if (fd >= 0) close(fd);
    }

    void settingStep()
    {
        switch (pick(6)) {
            case 0: {
                // Reaches below and above the 1 to 8 that the clean playback uses, with zero and
                // negative counts among them.
                const int32_t n = between(-2, 12);
                log("Control(20, " + std::to_string(n) + ")");
                Control(VELOPHON_CMD_FRAMES_PER_BUFFER, n);
                break;
            }
            case 1: {
                const int32_t d = between(0, 12);
                log("Control(23, " + std::to_string(d) + ")");
                Control(VELOPHON_CMD_ECHO_DELAY, d);
                break;
            }
            case 2: {
                float gains[32];
                // Tenths from 0.0 to 4.0: a draw of 25 gives a gain of 2.5. The command takes the
                // address of all 32 values as its integer argument.
                for (float& gain : gains) gain = static_cast<float>(between(0, 40)) / 10.0f;
                log("Control(28, gains)");
                Control(VELOPHON_CMD_SET_EQUALISER, reinterpret_cast<intptr_t>(gains));
                break;
            }
            case 3: {
                const int32_t v = pick(2);
                log("SetDeferFill(" + std::to_string(v) + ")");
                SetDeferFill(v);
                break;
            }
            case 4: {
                const int32_t v = pick(2);
                log("StartFillWindow(" + std::to_string(v) + ")");
                StartFillWindow(v);
                break;
            }
            default: {
                const int32_t amount = between(0, 20000);
                log("Control(26, " + std::to_string(amount) + ")");
                Control(VELOPHON_CMD_DRAIN_THRESHOLD, amount);
                break;
            }
        }
    }

    void queryStep()
    {
        // These are asked in whatever state the sequence has reached, output running or not, and
        // their answers are not judged. One time in four the volume just read is written back.
        log("queries");
        Control(VELOPHON_CMD_END_REACHED, 0);
        Control(VELOPHON_CMD_OUTPUT_DRAINED, 0);
        Control(VELOPHON_CMD_LAYER, 0);
        int32_t pair[2] = {0, 0};
        Control(VELOPHON_CMD_SAMPLE_PAIR, reinterpret_cast<intptr_t>(pair));
        GetPlayPosition();
        GetBitRate();
        if (pick(4) == 0) SetVolume(GetVolume());
    }

    void deviceFault()
    {
        static constexpr ScriptedCall calls[] = {ScriptedCall::query, ScriptedCall::open,
                                                 ScriptedCall::prepare, ScriptedCall::write};
        const int which = pick(4);
        const unsigned count = static_cast<unsigned>(between(1, 12));
        const unsigned after = static_cast<unsigned>(between(0, 6));
        log("scripted " + std::to_string(which) + " fails " + std::to_string(count) + " after " +
            std::to_string(after));
        // Lets the first calls of that kind through and then fails the next ones: a count of 2
        // after 3 accepts three writes and refuses the fourth and fifth. cleanPlayback sets the
        // counts back to 0 for the same four calls.
        platform::failScriptedCall(calls[which], platform::MMSYSERR_ERROR, count, after);
    }

    void randomStep()
    {
        // Choices 24 and 25 drive the scripted device, so they are drawn only when that device is
        // in use. Cases that share a body, such as 0 and 1 or 6 and 7, are twice as likely. A case
        // that needs output stopped does nothing while output may run, though it still uses up the
        // step.
        const int choice = pick(device == StressDevice::scripted ? 26 : 24);
        switch (choice) {
            case 0:
            case 1:
                // While output may run, the draw to open becomes a stop instead, which brings the
                // sequence back to a state where a stream can be opened.
                if (outputMayRun) {
                    stopOutputStep();
                } else {
                    openSomething();
                }
                break;
            case 2:
                if (!outputMayRun) attachFed();
                break;
            case 3:
                if (!outputMayRun) {
                    log("ResetStream()");
                    ResetStream();
                }
                break;
            case 4:
            case 5:
                if (!outputMayRun) {
                    log("PreparePlayback(0)");
                    PreparePlayback(0);
                }
                break;
            case 6:
            case 7:
                log("StartPlayback()");
                StartPlayback();
                // Marked whatever StartPlayback returned: taking output as running when it is not
                // only skips some steps, while the opposite would break the host's rule.
                outputStarts();
                break;
            case 8: {
                // One draw in three passes 0, which counts as output running again; 1 to 3 count
                // as stopped.
                const int32_t p = pick(3) == 0 ? 0 : between(1, 3);
                log("PausePlayback(" + std::to_string(p) + ")");
                PausePlayback(p);
                if (p == 0) {
                    outputStarts();
                } else {
                    outputStops();
                }
                break;
            }
            case 9:
                log("HaltOutput()");
                // The output mark is left as it was, so after a halt that follows a start, opening
                // or decoding still waits for one of the calls that clear it.
                HaltOutput();
                break;
            case 10:
                log("RestartPlayback()");
                RestartPlayback();
                outputStarts();
                break;
            case 11: {
                const int32_t code = between(-1, 5);
                log("SelectChannels(" + std::to_string(code) + ")");
                SelectChannels(code);
                // Changing the channels counts as a possible start of output, as does changing the
                // rate mode below, even if nothing was playing before.
                outputStarts();
                break;
            }
            case 12: {
                const int32_t mode = between(-1, 2);
                log("SetRateMode(" + std::to_string(mode) + ")");
                SetRateMode(mode);
                outputStarts();
                break;
            }
            case 13: {
                const intptr_t request = between(0, 5);
                const intptr_t argument = between(-2000, 30000);
                log("StreamRequest(" + std::to_string(request) + ", " + std::to_string(argument) + ")");
                StreamRequest(request, argument);
                break;
            }
            case 14:
                stopOutputStep();
                break;
            case 15:
                log("StopStream()");
                // The feed is ended before the stop, so that no read is left waiting for fed bytes
                // while the stream is closed.
                lombrixFeedEnd();
                StopStream();
                outputStops();
                break;
            case 16:
                if (pick(2) == 0) {
                    log("Control(5)");
                    Control(VELOPHON_CMD_START_OUTPUT, 0);
                    outputStarts();
                } else {
                    log("Control(6)");
                    Control(VELOPHON_CMD_STOP_OUTPUT, 0);
                    outputStops();
                }
                break;
            case 17: {
                const bool pause = pick(2) == 0;
                log(pause ? "Control(21)" : "Control(22)");
                Control(pause ? VELOPHON_CMD_DEVICE_PAUSE : VELOPHON_CMD_DEVICE_RESTART, 0);
                break;
            }
            case 18:
                captureStep();
                break;
            case 19:
                if (!outputMayRun) decodeOnHostThread();
                break;
            case 20:
            case 21:
                settingStep();
                break;
            case 22:
                queryStep();
                break;
            case 23:
                // One time in four a failure is set after 0 to 11 successful allocations;
                // otherwise any failure set earlier is cleared. Later steps run under it until
                // then, and cleanPlayback clears it at the latest.
                if (pick(4) == 0) {
                    const unsigned successes = static_cast<unsigned>(pick(12));
                    log("GlobalAlloc fails after " + std::to_string(successes));
                    platform::failGlobalAllocAfter(successes);
                } else {
                    platform::clearGlobalAllocFailure();
                }
                break;
            case 24:
                deviceFault();
                break;
            default: {
                const platform::DWORD samples = static_cast<platform::DWORD>(between(0, 60000));
                log("advanceScriptedClock(" + std::to_string(samples) + ")");
                platform::advanceScriptedClock(samples);
                break;
            }
        }
    }

    void stopOutputStep()
    {
        log("StopOutput()");
        StopOutput();
        outputStops();
    }

    // Stops whatever runs, returns every setting to its start value and plays
    // a stream to its end with capture on: the capture must hold exactly the
    // stream's decode.
    void cleanPlayback()
    {
        log("-- clean playback");
        // Ending the feed, stopping the stream and stopping capture come first, so nothing from
        // the random steps still runs or writes when the faults are cleared and the settings put
        // back.
        lombrixFeedEnd();
        StopStream();
        Control(VELOPHON_CMD_CAPTURE_STOP, 0);
        platform::clearGlobalAllocFailure();
        if (device == StressDevice::scripted) {
            for (ScriptedCall call :
                 {ScriptedCall::query, ScriptedCall::open, ScriptedCall::prepare, ScriptedCall::write})
                platform::failScriptedCall(call, platform::MMSYSERR_ERROR, 0, 0);
        }
        ResetStream();
        const StressStream& stream = someStream();
        log("OpenStream(" + stream.path + ")");
        if (OpenStream(stream.path.c_str()) <= 0) return fail("the stream did not open after the sequence");
        SetRateMode(0);
        // The one setting left to chance: how many frames go in a buffer must not change the
        // captured values.
        Control(VELOPHON_CMD_FRAMES_PER_BUFFER, between(1, 8));
        Control(VELOPHON_CMD_ECHO_DELAY, 0);
        float unity[32];
        // Gains of 1 and an echo delay of 0 keep the output equal to the plain decode it is
        // compared with.
        for (float& gain : unity) gain = 1.0f;
        Control(VELOPHON_CMD_SET_EQUALISER, reinterpret_cast<intptr_t>(unity));
        SetDeferFill(0);
        StartFillWindow(0);
        Control(VELOPHON_CMD_DRAIN_THRESHOLD, 4096);
        if (PreparePlayback(0) != 1) return fail("PreparePlayback failed after the sequence");
        const int capture = anonymousFile(streams.folder, O_RDWR);
        // Capture starts before playback, since buffers filled by the start itself must be in the
        // file too.
        Control(VELOPHON_CMD_CAPTURE_START, capture);
        // Does not return, unlike the checks above: the poll loop is skipped because the outcome
        // is no longer clean, and the stream, the capture and the descriptor are still closed
        // below.
        if (StartPlayback() != 1) fail("StartPlayback opened no device after the sequence");
        // Polls of the end and the drain, as a host waits; bounded so that a
        // stalled playback fails instead of hanging.
        bool ended = false;
        for (int poll = 0; poll < 20000 && !ended && outcome.clean; ++poll) {
            // The scripted device finishes buffers only when told to, so each poll plays out what
            // is queued; without this the drain would not come.
            if (device == StressDevice::scripted) platform::playAllScripted();
            // The drain is asked for only once the end is reached, and both must hold in the same
            // poll. With a sleep of 1 ms between them, 20000 polls wait some 20 s, inside the 30 s
            // that runExportSequence gives the whole run.
            ended = Control(VELOPHON_CMD_END_REACHED, 0) != 0 && Control(VELOPHON_CMD_OUTPUT_DRAINED, 0) != 0;
            if (!ended) platform::Sleep(1);
        }
        StopStream();
        Control(VELOPHON_CMD_CAPTURE_STOP, 0);
        // Read only after the stream and the capture have stopped, so the file is complete, and
        // before the close, since the descriptor is the only way to it.
        const std::vector<uint8_t> captured = fileContents(capture);
        close(capture);
        if (!ended) return fail("the clean playback did not reach its end");
        std::vector<int16_t> samples;
        // Skips the 44-byte WAVE header and joins two bytes to a value, low byte first: 0x34 0x12
        // gives 0x1234. A file of 44 bytes or fewer gives no values, and an odd last byte is
        // ignored.
        for (size_t i = 44; i + 1 < captured.size(); i += 2)
            samples.push_back(static_cast<int16_t>(captured[i] | (captured[i + 1] << 8)));
        if (samples != stream.stereoPcm) {
            size_t first = 0;
            // Finds the first value that differs. If one side is just a shorter copy of the other,
            // this stops at the shorter length: 100 captured values against 120 report value 100.
            while (first < samples.size() && first < stream.stereoPcm.size() &&
                   samples[first] == stream.stereoPcm[first])
                ++first;
            fail("from value " + std::to_string(first) + ": " + "the clean playback captured " +
                 std::to_string(samples.size()) + " values, the decode has " +
                 std::to_string(stream.stereoPcm.size()) +
                 (samples.size() == stream.stereoPcm.size() ? " (values differ)" : ""));
        }
    }

    void releaseFiles()
    {
        // The capture was stopped by the clean playback, or is stopped here.
        Control(VELOPHON_CMD_CAPTURE_STOP, 0);
        // Closed only after capture is off, as the library may write through them until then.
        for (int fd : openFiles) close(fd);
        openFiles.clear();
    }

    const StressStreams& streams;
    StressDevice device;
    std::mt19937 random;
    // A cautious guess kept from the calls made, not read from the library. StopOutput,
    // StopStream, Control(6) and a non-zero pause clear it.
    bool outputMayRun = false;
    // Descriptors given to capture and still owned by the sequence. Each capture start can add
    // one, and releaseFiles closes them all together.
    std::vector<int> openFiles;
};

}  // namespace

StressStreams::~StressStreams()
{
    std::error_code ignored;
    // The folder is empty if writeStressStreams could not create one, and then there is nothing to
    // remove. The error_code form keeps a failed removal from throwing out of the destructor.
    if (!folder.empty()) fs::remove_all(folder, ignored);
}

void writeStressStreams(StressStreams& out)
{
    std::string pattern = (fs::temp_directory_path() / "velophon-stress-XXXXXX").string();
    // Leaves the folder and the stream list empty, so a caller has to check for streams before
    // running a sequence.
    if (mkdtemp(pattern.data()) == nullptr) return;
    out.folder = pattern;
    out.directoryPath = out.folder + "/a-directory.mp2";
    fs::create_directory(out.directoryPath);
    out.textPath = out.folder + "/notes.txt";
    writeBytes(out.textPath, std::vector<uint8_t>(3000, 'x'));
    out.emptyPath = out.folder + "/empty.mp2";
    writeBytes(out.emptyPath, {});
    // An ID3v2 tag of 1000 bytes and nothing after it.
    std::vector<uint8_t> tag = {'I', 'D', '3', 4, 0, 0, 0, 0, 7, 0x68};
    // An ID3v2 size holds seven bits in a byte: 7 * 128 + 0x68 is 896 + 104 = 1000. With the
    // 10-byte header the file ends exactly where the tag does.
    tag.resize(10 + 1000, 0);
    out.tagOnlyPath = out.folder + "/tag-only.mp3";
    writeBytes(out.tagOnlyPath, tag);

    for (const StreamChoice& choice : streamChoices) {
        const std::string source = conformanceDir() + "/reference/" + choice.name + ".bit";
        // A conformance stream that is absent is passed over, so the list may hold fewer streams
        // than the table, or none.
        if (!fileExists(source)) continue;
        StressStream stream;
        stream.bytes = readFile(source);
        if (stream.bytes.size() > choice.bytes) stream.bytes.resize(choice.bytes);
        stream.path = out.folder + "/" + choice.name + ".mpa";
        writeBytes(stream.path, stream.bytes);
        // Decoded from the bytes after trimming, the same ones written to the file, so that the
        // expected values end where playback of that file must end.
        stream.stereoPcm = decodeStream(stream.bytes).pcm;
        out.streams.push_back(std::move(stream));
    }
}

SequenceOutcome runExportSequence(const StressStreams& streams, StressDevice device, uint32_t seed, int steps)
{
    // The sequence runs on a thread of its own so that a call that never
    // returns fails the sequence instead of hanging the suite. Such a call is
    // let out by ending the input (the fed stream, the input ring's end flag).
    Sequence sequence(streams, device, seed);
    // The thread works on this function's sequence by reference, so no path may return while it
    // runs.
    std::future<void> run = std::async(std::launch::async, [&] { sequence.run(steps); });
    if (run.wait_for(std::chrono::seconds(30)) == std::future_status::ready) {
        // Passes on an exception thrown in the sequence.
        run.get();
        return sequence.outcome;
    }
    // Up to 100 waits of 100 ms, about 10 s. The input is ended again each time because a released
    // sequence goes on with its remaining steps, and one of them may begin a new feed or open
    // another stream.
    for (int attempt = 0; attempt < 100; ++attempt) {
        lombrixFeedEnd();
        state.input.ring.endOfStream.store(1);
        if (run.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) break;
    }
    if (run.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        std::fprintf(stderr, "seed %u: a call never returned, even with the input ended; giving up\n", seed);
        // Returning is no way out here: the destructor of a future from std::async waits for its
        // thread, which would hang as well. _Exit ends the process without running destructors, so
        // the temporary folder stays behind.
        std::_Exit(1);
    }
    // Waits for the thread to finish, so the outcome can be read without a race. The outcome is
    // then marked as failed even if every step passed once the input was ended.
    run.get();
    SequenceOutcome outcome = sequence.outcome;
    outcome.clean = false;
    outcome.failure = "a call did not return within 30 s (the last step)";
    return outcome;
}

}  // namespace velophon::test
