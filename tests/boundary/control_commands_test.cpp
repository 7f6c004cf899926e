// SPDX-License-Identifier: MIT
// Every command through Control, one case a command: each case sets the
// library up, runs its command and checks what only that command does (its
// result, a file it writes, a device it opens, a setting it changes), so that
// a command that ran another command's operation fails its case.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "boundary/library_entry.h"
#include "boundary/library_state.h"
#include "platform/output_backend.h"
#include "playback/output_ring.h"
#include "playback/wav_capture.h"
#include "support/fake_system_layer.h"
#include "support/library_reset.h"
#include "support/scripted_device.h"
#include "support/test_streams.h"
#include "synthesis/precise_synthesis.h"
#include "synthesis/subband_equaliser.h"
#include "velophon.h"

namespace velophon {
namespace {

using namespace platform;
using test::FakeSystemLayer;

// Public members let the lambdas in the case table work on the fixture through a plain reference.
// SetUp and TearDown only forward to begin and end, so a test can also call that pair itself and
// give each command a newly set up library inside a single test.
class ControlDispatch : public ::testing::Test {
public:
    void SetUp() override { begin(); }
    void TearDown() override { end(); }

    // The order matters: state left by an earlier case is reset first, then the fake system layer
    // and one default scripted device are put in place, and only then is the library attached, so
    // the attach already finds them.
    void begin()
    {
        restoreLoadState();
        // Assigning a new object drops the stream bytes and anything else an earlier case left in
        // the fake.
        fake = FakeSystemLayer{};
        fake.bind();
        installScriptedDevices({ScriptedDeviceSetup{}});
        libraryEntry(processAttach);
        // A buffer big enough for what any pointer command writes, marked so
        // that what a command wrote shows.
        std::memset(scratch, 0x77, sizeof scratch);
    }
    // Undoes begin roughly backwards: the stream is stopped and the library detached while the
    // fake and the scripted devices are still there. The files come last because a case such as
    // capture start leaves its descriptor in captureHandle, so it must stay open until the library
    // has let go.
    void end()
    {
        StopStream();
        libraryEntry(processDetach);
        removeScriptedDevices();
        FakeSystemLayer::unbind();
        // Clears the text that the device failure case noted, so that it doesn't reach the next
        // case.
        noteDeviceFailure(nullptr);
        for (int file : files) close(file);
        // end can run more than once on the same fixture; without this the old descriptors would
        // be closed again, perhaps after their numbers had been given to other files.
        files.clear();
    }

    // An anonymous file to write into; closed at the end of the case.
    int newFile()
    {
        const int file = memfd_create("control", 0);
        files.push_back(file);
        return file;
    }
    // Reads the whole file without caring where the command left the offset: lseek gives the size
    // and pread reads from 0. The offset stays at the end of the file afterwards. An empty file
    // gives an empty vector.
    static std::vector<uint8_t> contents(int file)
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(lseek(file, 0, SEEK_END)));
        if (!bytes.empty()) {
            EXPECT_EQ(pread(file, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        }
        return bytes;
    }
    // Reads a little-endian 32-bit value, as WAV size fields are stored: bytes 34 00 00 00 (hex)
    // give 52. Going through at() makes a file that is too short throw instead of reading past its
    // end.
    static uint32_t field32(const std::vector<uint8_t>& bytes, size_t at)
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= uint32_t{bytes.at(at + i)} << (8 * i);
        return value;
    }

    // The bytes must be in the fake before OpenStream asks for them. A failed ASSERT here returns
    // from this helper only, and its callers carry on, so the test has to check HasFatalFailure
    // afterwards.
    void openStream(std::vector<uint8_t> bytes = test::silentLayer2Stream(40))
    {
        fake.stream = std::move(bytes);
        ASSERT_EQ(OpenStream("/music/test.mp2"), 7);
    }
    void prepare()
    {
        openStream();
        ASSERT_EQ(PreparePlayback(0), 1);
    }
    // Goes one step past prepare: playback is started, and the fills it scheduled are run here, on
    // the test's own call, before the command under test is sent.
    void play()
    {
        prepare();
        ASSERT_EQ(StartPlayback(), 1);
        fake.runScheduledFills();
    }

    // Control takes one integer argument, so commands that write through a pointer get the address
    // in this form.
    intptr_t scratchAddress() { return reinterpret_cast<intptr_t>(scratch); }

    FakeSystemLayer fake;
    std::vector<int> files;
    // begin fills this with 0x77, so a field that reads 0 afterwards was really written. The cases
    // copy results out with memcpy rather than casting the buffer to a result type.
    alignas(16) uint8_t scratch[1024];
};

// One row of the table. What prepare returns is handed to Control as the argument, and what
// Control returns is handed to check, so a case that only needs a side effect can ignore the
// result.
struct CommandCase {
    int32_t command;
    const char* name;
    // Sets the library up for the command; gives the argument.
    std::function<intptr_t(ControlDispatch&)> prepare;
    // Checks the result and what the command did.
    std::function<void(ControlDispatch&, intptr_t result)> check;
};

// The header the decoding thread publishes: version 25 (MPEG-2.5), layer 3,
// bit-rate index 9, sampling-rate index 2, mode 1.
constexpr uint64_t publishedFields = uint64_t{25} << 32 | 3u << 24 | 9u << 16 | 2u << 8 | 1u;

// Bytes before the first frame: the dump from the sync starts at the 0x0F 0xFF
// that the search for a frame start looks for before any header is known.
std::vector<uint8_t> streamAfterJunk()
{
    // Six bytes come before the first frame, and 0x0F is at index 3. A dump of the whole block
    // therefore begins with 0x11, while a dump from the sync leaves out three bytes and begins
    // with 0x0F 0xFF.
    std::vector<uint8_t> bytes = {0x11, 0x22, 0x33, 0x0F, 0xFF, 0x00};
    const std::vector<uint8_t> frames = test::silentLayer2Stream(20);
    bytes.insert(bytes.end(), frames.begin(), frames.end());
    return bytes;
}

// Eight values are given and the other 24 are 0. The neighbouring values differ, so gains stored
// in the wrong order would fail the byte comparison.
const float equaliserGains[32] = {0.5f, 1.5f, 2.0f, 0.25f, 3.0f, 1.0f, 0.75f, 1.25f};

// Holds the table as a member, so it is built anew with the fixture of each test that uses it.
class ControlDispatchTable : public ControlDispatch {
protected:
    // clang-format off
    const std::vector<CommandCase> cases = {
        {VELOPHON_CMD_END_REACHED, "end reached",
         [](ControlDispatch&) { state.playback.feeder.endReached.store(1); return intptr_t{0}; },
         [](ControlDispatch&, intptr_t r) { EXPECT_EQ(r, 1); }},
        {VELOPHON_CMD_CAPTURE_START, "capture start",
         [](ControlDispatch& t) { t.prepare(); return intptr_t{t.newFile()}; },
         [](ControlDispatch& t, intptr_t r) {
             EXPECT_EQ(r, 0);
             // The handle must stay set, since it marks the capture as running; the file holds
             // just the 44-byte header because nothing has been filled yet.
             EXPECT_EQ(state.playback.capture.captureHandle.load(), t.files.at(0));
             const std::vector<uint8_t> bytes = contents(t.files.at(0));
             ASSERT_EQ(bytes.size(), 44u);
             EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
         }},
        {VELOPHON_CMD_CAPTURE_STOP, "capture stop",
         [](ControlDispatch& t) {
             const int file = t.newFile();
             // Builds a running capture by hand, without the start command: the header, the
             // handle, then four 16-bit values, which are 8 bytes of sound.
             writeWavHeader(file);
             state.playback.capture.captureHandle.store(file);
             const int16_t pcm[4] = {1, 2, 3, 4};
             captureFill(pcm, sizeof pcm);
             return intptr_t{-1};
         },
         [](ControlDispatch& t, intptr_t) {
             EXPECT_EQ(state.playback.capture.captureHandle.load(), -1);
             const std::vector<uint8_t> bytes = contents(t.files.at(0));
             ASSERT_EQ(bytes.size(), 52u);
             // The stop has to fill in both sizes: 44 + 8 = 52 bytes in the file, so the RIFF size
             // at 4 is 52 - 8 = 44 and the data size at 40 is 8.
             EXPECT_EQ(field32(bytes, 4), 44u);
             EXPECT_EQ(field32(bytes, 40), 8u);
         }},
        {VELOPHON_CMD_FILL_FIRST_SLOT, "fill first slot",
         [](ControlDispatch& t) { t.prepare(); return intptr_t{0}; },
         [](ControlDispatch&, intptr_t r) {
             EXPECT_EQ(r, reinterpret_cast<intptr_t>(slotArea(0)));
             EXPECT_GT(state.synthesis.cursor.valuesWritten, 0);
         }},
        {VELOPHON_CMD_START_OUTPUT, "start output",
         [](ControlDispatch& t) { t.prepare(); return intptr_t{0}; },
         [](ControlDispatch&, intptr_t r) {
             EXPECT_EQ(r, 1);
             EXPECT_EQ(scriptedOpenDevices(), 1u);
         }},
        {VELOPHON_CMD_STOP_OUTPUT, "stop output",
         [](ControlDispatch& t) { t.play(); return intptr_t{0}; },
         [](ControlDispatch&, intptr_t) {
             EXPECT_EQ(scriptedOpenDevices(), 0u);
             EXPECT_EQ(state.playback.device.outputDevice.load(), nullptr);
         }},
        {VELOPHON_CMD_RATE_SUPPORTED, "rate supported",
         [](ControlDispatch&) {
             // Replaces the default device with one that offers 22.05 kHz, 16-bit stereo only. The
             // channels case below uses the same device and argument but expects 2 instead of 1,
             // which tells the two commands apart.
             installScriptedDevices({ScriptedDeviceSetup{"22 kHz stereo", WAVE_FORMAT_2S16}});
             return intptr_t{22050};
         },
         [](ControlDispatch&, intptr_t r) { EXPECT_EQ(r, 1); }},
        {VELOPHON_CMD_CHANNELS_SUPPORTED, "channels supported",
         [](ControlDispatch&) {
             installScriptedDevices({ScriptedDeviceSetup{"22 kHz stereo", WAVE_FORMAT_2S16}});
             return intptr_t{22050};
         },
         [](ControlDispatch&, intptr_t r) { EXPECT_EQ(r, 2); }},
        {VELOPHON_CMD_DUMP_BLOCK, "dump block",
         [](ControlDispatch& t) { t.openStream(streamAfterJunk()); return intptr_t{t.newFile()}; },
         [](ControlDispatch& t, intptr_t r) {
             const std::vector<uint8_t> bytes = contents(t.files.at(0));
             ASSERT_GT(bytes.size(), 6u);
             EXPECT_EQ(r, static_cast<intptr_t>(bytes.size()));
             EXPECT_EQ(bytes[0], 0x11);
             EXPECT_EQ(bytes[3], 0x0F);
         }},
        {VELOPHON_CMD_DUMP_FROM_SYNC, "dump from sync",
         [](ControlDispatch& t) { t.openStream(streamAfterJunk()); return intptr_t{t.newFile()}; },
         [](ControlDispatch& t, intptr_t r) {
             const std::vector<uint8_t> bytes = contents(t.files.at(0));
             ASSERT_GT(bytes.size(), 2u);
             EXPECT_EQ(r, static_cast<intptr_t>(bytes.size()));
             EXPECT_EQ(bytes[0], 0x0F);
             EXPECT_EQ(bytes[1], 0xFF);
         }},
        {VELOPHON_CMD_WRITE_WAV_HEADER, "write wav header",
         [](ControlDispatch& t) { t.prepare(); return intptr_t{t.newFile()}; },
         [](ControlDispatch& t, intptr_t r) {
             EXPECT_EQ(r, 0);
             const std::vector<uint8_t> bytes = contents(t.files.at(0));
             ASSERT_EQ(bytes.size(), 44u);
             EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "WAVE");
             // The handle still at -1 separates this command from capture start, which writes the
             // same header but also begins a capture.
             EXPECT_EQ(state.playback.capture.captureHandle.load(), -1);
         }},
        {VELOPHON_CMD_DECODE_TO_FILE, "decode to file",
         [](ControlDispatch& t) { t.prepare(); return intptr_t{t.newFile()}; },
         [](ControlDispatch& t, intptr_t r) {
             // One frame of two channels, 16 bits: PCM only, no header.
             EXPECT_EQ(r, 1152 * 4);
             // 1152 samples of 2 channels at 2 bytes each make 4608 bytes; a header in front would
             // make it 4652.
             EXPECT_EQ(contents(t.files.at(0)).size(), 1152u * 4);
         }},
        {VELOPHON_CMD_FINISH_WAV_FILE, "finish wav file",
         [](ControlDispatch& t) {
             // Here the file arrives as the argument and captureHandle is not involved, unlike
             // capture stop. The 16 bytes of sound make a 60-byte file, so the sizes expected are
             // 60 - 8 = 52 and 16.
             const int file = t.newFile();
             writeWavHeader(file);
             const int16_t pcm[8] = {};
             captureWrite(file, pcm, sizeof pcm);
             return intptr_t{file};
         },
         [](ControlDispatch& t, intptr_t) {
             const std::vector<uint8_t> bytes = contents(t.files.at(0));
             ASSERT_EQ(bytes.size(), 60u);
             EXPECT_EQ(field32(bytes, 4), 52u);
             EXPECT_EQ(field32(bytes, 40), 16u);
         }},
        {VELOPHON_CMD_LAYER, "layer",
         [](ControlDispatch&) { state.decode.frame.publishedHeader.store(publishedFields); return intptr_t{0}; },
         [](ControlDispatch&, intptr_t r) { EXPECT_EQ(r, 3); }},
        {VELOPHON_CMD_SAMPLE_RATE_INDEX, "sample rate index",
         [](ControlDispatch&) { state.decode.frame.publishedHeader.store(publishedFields); return intptr_t{0}; },
         [](ControlDispatch&, intptr_t r) { EXPECT_EQ(r, 2); }},
        {VELOPHON_CMD_MODE, "mode",
         [](ControlDispatch&) { state.decode.frame.publishedHeader.store(publishedFields); return intptr_t{0}; },
         [](ControlDispatch&, intptr_t r) { EXPECT_EQ(r, 1); }},
        {VELOPHON_CMD_OUTPUT_DEVICE, "output device",
         [](ControlDispatch& t) { t.play(); return intptr_t{0}; },
         [](ControlDispatch&, intptr_t r) {
             EXPECT_NE(r, 0);
             EXPECT_EQ(r, reinterpret_cast<intptr_t>(state.playback.device.outputDevice.load()));
         }},
        {VELOPHON_CMD_SAMPLE_PAIR, "sample pair",
         [](ControlDispatch& t) { return t.scratchAddress(); },
         [](ControlDispatch& t, intptr_t r) {
             // No device plays: the pair heard is silence; nothing beyond it is written.
             EXPECT_EQ(r, 0);
             // Reads one value more than the pair, so that the third shows the untouched 0x77
             // marking.
             int32_t pair[3];
             std::memcpy(pair, t.scratch, sizeof pair);
             EXPECT_EQ(pair[0], 0);
             EXPECT_EQ(pair[1], 0);
             EXPECT_EQ(pair[2], 0x77777777);
         }},
        {VELOPHON_CMD_BITS_PER_SAMPLE, "bits per sample",
         [](ControlDispatch&) { return intptr_t{0}; },
         [](ControlDispatch&, intptr_t r) { EXPECT_EQ(r, 16); }},
        {VELOPHON_CMD_FRAMES_PER_BUFFER, "frames per buffer",
         [](ControlDispatch&) { return intptr_t{3}; },
         [](ControlDispatch&, intptr_t) { EXPECT_EQ(state.playback.feeder.framesPerBuffer.load(), 3); }},
        {VELOPHON_CMD_DEVICE_PAUSE, "device pause",
         [](ControlDispatch& t) { t.play(); return intptr_t{0}; },
         [](ControlDispatch&, intptr_t) {
             // The scripted clock moves on, but a paused device must not play any of it.
             advanceScriptedClock(1000);
             EXPECT_EQ(scriptedPlayedSamples(), 0u);
         }},
        {VELOPHON_CMD_DEVICE_RESTART, "device restart",
         [](ControlDispatch& t) {
             t.play();
             // Pauses the device directly rather than through Control, so this case depends on the
             // restart command alone.
             waveOutPause(state.playback.device.outputDevice.load());
             return intptr_t{0};
         },
         [](ControlDispatch&, intptr_t) {
             advanceScriptedClock(1000);
             EXPECT_EQ(scriptedPlayedSamples(), 1000u);
         }},
        {VELOPHON_CMD_ECHO_DELAY, "echo delay",
         [](ControlDispatch&) { return intptr_t{3}; },
         [](ControlDispatch&, intptr_t) { EXPECT_EQ(state.playback.echo.echoWriteIndex.load(), 3); }},
        {VELOPHON_CMD_OUTPUT_DRAINED, "output drained",
         [](ControlDispatch& t) {
             t.play();
             advanceScriptedClock(100);
             return intptr_t{0};
         },
         [](ControlDispatch&, intptr_t r) {
             // Still playing; asked again with the position unmoved: stalled.
             EXPECT_EQ(r, 0);
             // The clock has not moved since the first call, so the position is the same and the
             // answer changes to 1.
             EXPECT_EQ(Control(VELOPHON_CMD_OUTPUT_DRAINED, 0), 1);
         }},
        {VELOPHON_CMD_BENCHMARK, "benchmark",
         [](ControlDispatch& t) { t.prepare(); return t.scratchAddress(); },
         [](ControlDispatch& t, intptr_t) {
             VelophonBenchmarkResult result;
             std::memcpy(&result, t.scratch, sizeof result);
             EXPECT_GT(result.unitsDecoded, 0u);
             // Being above 0 is not enough, because the marking in scratch would pass that check
             // too.
             EXPECT_NE(result.unitsDecoded, 0x77777777u);
         }},
        {VELOPHON_CMD_DRAIN_THRESHOLD, "drain threshold",
         [](ControlDispatch&) { return intptr_t{10000}; },
         [](ControlDispatch&, intptr_t) { EXPECT_EQ(state.boundary.drainThreshold, 10000u); }},
        {VELOPHON_CMD_GET_EQUALISER, "get equaliser",
         [](ControlDispatch& t) {
             setEqualiserGains(state.synthesis.equaliser, equaliserGains);
             return t.scratchAddress();
         },
         [](ControlDispatch& t, intptr_t) { EXPECT_EQ(std::memcmp(t.scratch, equaliserGains, sizeof equaliserGains), 0); }},
        {VELOPHON_CMD_SET_EQUALISER, "set equaliser",
         [](ControlDispatch&) { return reinterpret_cast<intptr_t>(equaliserGains); },
         [](ControlDispatch&, intptr_t) {
             float gains[32];
             getEqualiserGains(state.synthesis.equaliser, gains);
             EXPECT_EQ(std::memcmp(gains, equaliserGains, sizeof gains), 0);
         }},
        {VELOPHON_CMD_GET_VERSION, "get version",
         [](ControlDispatch&) { state.decode.frame.publishedHeader.store(publishedFields); return intptr_t{0}; },
         [](ControlDispatch&, intptr_t r) { EXPECT_EQ(r, 25); }},
        {VELOPHON_CMD_SET_GAPLESS, "set gapless",
         [](ControlDispatch&) { return intptr_t{1}; },
         [](ControlDispatch&, intptr_t) { EXPECT_EQ(state.synthesis.gapless.enabled.load(), 1); }},
        {VELOPHON_CMD_SET_PRECISE, "set precise",
         [](ControlDispatch&) { return intptr_t{1}; },
         [](ControlDispatch&, intptr_t) { EXPECT_EQ(state.synthesis.precise.enabled.load(), 1); }},
        {VELOPHON_CMD_SKIPPED_FRAMES, "skipped frames",
         [](ControlDispatch&) { state.decode.frame.skippedFrames.store(5); return intptr_t{0}; },
         [](ControlDispatch&, intptr_t r) { EXPECT_EQ(r, 5); }},
        {VELOPHON_CMD_DAMAGE_REPORT, "damage report",
         [](ControlDispatch& t) { return t.scratchAddress(); },
         [](ControlDispatch& t, intptr_t r) {
             // Nothing decoded, nothing damaged: every field written as 0.
             EXPECT_EQ(r, 0);
             VelophonDamageReport report;
             std::memcpy(&report, t.scratch, sizeof report);
             EXPECT_EQ(report.gaps, 0u);
             EXPECT_EQ(report.framesSkipped, 0u);
             EXPECT_EQ(report.firstGapFrame, 0u);
         }},
        {VELOPHON_CMD_RATE_CHANGE, "rate change",
         [](ControlDispatch&) { state.input.sync.changedRate.store(22050); return intptr_t{0}; },
         [](ControlDispatch&, intptr_t r) { EXPECT_EQ(r, 22050); }},
        {VELOPHON_CMD_DEVICE_FAILURE, "device failure",
         [](ControlDispatch&) { noteDeviceFailure("refused by the test"); return intptr_t{0}; },
         [](ControlDispatch&, intptr_t r) {
             // Must be fatal: the result is read as a string pointer on the next line.
             ASSERT_NE(r, 0);
             EXPECT_STREQ(reinterpret_cast<const char*>(r), "refused by the test");
         }},
        {VELOPHON_CMD_SET_SAMPLE_FORMAT, "set sample format",
         [](ControlDispatch&) { return intptr_t{24}; },
         [](ControlDispatch&, intptr_t r) {
             EXPECT_EQ(r, 0);
             EXPECT_EQ(state.synthesis.precise.requestedFormat.load(), static_cast<int32_t>(SampleFormat::S24));
         }},
        {VELOPHON_CMD_PLAY_LIMIT, "play limit",
         [](ControlDispatch&) { return intptr_t{1000}; },
         [](ControlDispatch&, intptr_t) { EXPECT_EQ(state.playback.feeder.framesLeft.load(), 1000); }},
        {VELOPHON_CMD_QUEUE_STREAM, "queue stream",
         [](ControlDispatch&) {
             // Sets by hand the state of a file stream that has begun and is not a system stream,
             // so no stream has to be opened for this case.
             state.boundary.fileMode = 1;
             state.boundary.streamBegun = true;
             state.input.source.systemStreamMode = 0;
             return reinterpret_cast<intptr_t>("next.mp3");
         },
         [](ControlDispatch&, intptr_t r) {
             EXPECT_EQ(r, 1);
             EXPECT_EQ(state.input.source.nextQueued.load(), 1);
             EXPECT_STREQ(state.input.source.nextPath, "next.mp3");
         }},
    };
    // clang-format on
};

TEST_F(ControlDispatchTable, EveryCommandDoesWhatItsNameSays)
{
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.command << " (" << c.name << ")");
        // SetUp has already run begin, so each round first takes down what is there, whether from
        // SetUp or from the previous command, and then starts afresh.
        end();
        begin();
        const intptr_t argument = c.prepare(*this);
        // A failed ASSERT inside prepare only leaves the function it stands in, so the loop has to
        // ask before it sends a command to a library that is not ready.
        if (HasFatalFailure()) continue;
        c.check(*this, Control(c.command, argument));
    }
}

// The cases above name each command once, from 1 to the last.
TEST_F(ControlDispatchTable, CasesCoverEveryCommand)
{
    std::set<int32_t> commands;
    // insert reports false in second when the number is already in the set, which names the case
    // that repeats a command.
    for (const CommandCase& c : cases) EXPECT_TRUE(commands.insert(c.command).second) << c.name;
    // Stops here on an empty set, whose begin and rbegin must not be dereferenced.
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(*commands.begin(), 1);
    EXPECT_EQ(*commands.rbegin(), VELOPHON_CMD_QUEUE_STREAM);
    // With the lowest number 1 and the highest equal to the count, no number between can be
    // absent: 1, 2 and 4 would give a size of 3 against a last command of 4. A command added after
    // the last one needs its own case, and these checks must then name it as the last.
    EXPECT_EQ(commands.size(), static_cast<size_t>(VELOPHON_CMD_QUEUE_STREAM));
}

}  // namespace
}  // namespace velophon
