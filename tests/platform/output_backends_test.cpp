// SPDX-License-Identifier: MIT
// The real backends behind the wave-output service: null (paced), null:fast,
// wav:PATH, alsa:null, and the choice made from VELOPHON_OUTPUT.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/test_hooks.h"
#include "platform/wave_out.h"
#include "support/library_reset.h"
#include "wave_test_support.h"

namespace velophon::platform {
namespace {

using test::CallbackLog;
using test::PcmBuffer;
using test::pcmFormat;

// Runs the wave-output service from open to close on its real backends. A test picks a backend
// with `use`, opens a device whose callback fills `log`, prepares and writes buffers, waits for
// their WOM_DONE and then compares order, flags, position or the recorded file. The choice of
// backend is process-wide, made from an environment variable, so `TearDown` drops it again. A
// written buffer belongs to the service until it comes back, so buffers have to outlive their
// return, and a device has to be drained or reset before it can be closed.
class OutputBackend : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Unset before the reselect, so that the next choice is made without this test's value.
        unsetenv("VELOPHON_OUTPUT");
        reselectOutputBackend();
        for (const std::string& path : files_) unlink(path.c_str());
    }
    void use(const std::string& output)
    {
        setenv("VELOPHON_OUTPUT", output.c_str(), 1);
        reselectOutputBackend();
    }
    std::string temporaryPath(const char* name)
    {
        std::string path = "/tmp/velophon-" + std::to_string(getpid()) + "-" + name;
        // Recorded before use, so `TearDown` removes the file even when an ASSERT ends the test
        // early. The process id keeps test processes that run side by side apart.
        files_.push_back(path);
        return path;
    }
    HWAVEOUT open(const WAVEFORMATEX& format)
    {
        HWAVEOUT device = nullptr;
        // EXPECT, because gtest's ASSERT macros do not compile in a function that returns a value.
        // After a failure the test goes on with whatever handle it got.
        EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<uintptr_t>(&CallbackLog::proc),
                              log.instance(), CALLBACK_FUNCTION),
                  MMSYSERR_NOERROR);
        return device;
    }
    void prepareAndWrite(HWAVEOUT device, PcmBuffer& buffer)
    {
        // An ASSERT here ends this helper but not the calling test, whose later checks still run.
        ASSERT_EQ(waveOutPrepareHeader(device, &buffer.header, 32), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(device, &buffer.header, 32), MMSYSERR_NOERROR);
    }
    // The position counts sample frames, not values: 4608 stereo values are 2304 samples.
    DWORD samplesPlayed(HWAVEOUT device)
    {
        MMTIME time{};
        time.wType = TIME_SAMPLES;
        EXPECT_EQ(waveOutGetPosition(device, &time, 12), MMSYSERR_NOERROR);
        return time.u.sample;
    }

    CallbackLog log;
    std::vector<std::string> files_;
};

// `values` counts 16-bit values over all channels. The buffers are held by pointer because the
// service keeps the address of each header, which must not move when the vector grows.
std::vector<std::unique_ptr<PcmBuffer>> makeBuffers(int count, size_t values)
{
    std::vector<std::unique_ptr<PcmBuffer>> buffers;
    for (int i = 0; i < count; ++i) buffers.push_back(std::make_unique<PcmBuffer>(values, i));
    return buffers;
}

// The headers in the order written, to compare with the order in which the log saw them return.
std::vector<WAVEHDR*> headersOf(const std::vector<std::unique_ptr<PcmBuffer>>& buffers)
{
    std::vector<WAVEHDR*> headers;
    for (const auto& buffer : buffers) headers.push_back(&buffer->header);
    return headers;
}

TEST_F(OutputBackend, FastNullReturnsEveryBufferInOrderFromItsServiceThread)
{
    use("null:fast");
    ASSERT_EQ(waveOutGetNumDevs(), 1u);
    HWAVEOUT device = open(pcmFormat(2, 44100));
    auto buffers = makeBuffers(6, 4608);
    for (auto& buffer : buffers) prepareAndWrite(device, *buffer);
    ASSERT_TRUE(log.waitForDone(6));
    EXPECT_EQ(log.doneHeaders(), headersOf(buffers));
    for (const auto& entry : log.entries())
        if (entry.message == WOM_DONE) {
            // Just the done messages are held to this; the log also receives messages caused by
            // calls on the test's own thread.
            EXPECT_NE(entry.thread, std::this_thread::get_id());
        }
    // The exact comparison also shows that WHDR_INQUEUE has been cleared.
    for (const auto& buffer : buffers) EXPECT_EQ(buffer->header.dwFlags, WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(samplesPlayed(device), 6u * 2304u);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    EXPECT_EQ(log.count(WOM_CLOSE), 1u);
}

TEST_F(OutputBackend, PacedNullPlaysInOrderWithAGrowingPosition)
{
    use("null");
    HWAVEOUT device = open(pcmFormat(2, 44100));
    auto buffers = makeBuffers(3, 882);  // 10 ms each
    for (auto& buffer : buffers) prepareAndWrite(device, *buffer);
    DWORD last = 0;
    while (log.count(WOM_DONE) < 3) {
        DWORD now = samplesPlayed(device);
        EXPECT_GE(now, last);
        // Three buffers of 441 stereo frames make 1323 samples, the most the position can reach.
        EXPECT_LE(now, 1323u);
        last = now;
        log.waitForDone(log.count(WOM_DONE) + 1);
    }
    EXPECT_EQ(log.doneHeaders(), headersOf(buffers));
    EXPECT_EQ(samplesPlayed(device), 1323u);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

// Short buffers are taken ahead of the clock (the device sleeps once per
// tenth of a second, not once per buffer), but the position counts only
// what the clock has reached: it never runs ahead of the time since the
// first write, and it ends at every sample.
TEST_F(OutputBackend, PacedNullPositionNeverRunsAheadOfTheClock)
{
    use("null");
    HWAVEOUT device = open(pcmFormat(2, 44100));
    auto buffers = makeBuffers(8, 882);  // 10 ms each
    // Taken before the first write, so this clock is ahead of the device's and gives a true upper
    // bound.
    const auto start = std::chrono::steady_clock::now();
    for (auto& buffer : buffers) prepareAndWrite(device, *buffer);
    auto clockSamples = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 44100;
    };
    while (log.count(WOM_DONE) < buffers.size()) {
        const DWORD played = samplesPlayed(device);
        // The position is read first and the clock afterwards, so a delay between the two can only
        // loosen the check. The extra sample allows for rounding.
        EXPECT_LE(played, clockSamples() + 1);
        log.waitForDone(log.count(WOM_DONE) + 1);
    }
    EXPECT_EQ(log.doneHeaders(), headersOf(buffers));
    // The service looks at the position again until the last sample is heard.
    while (samplesPlayed(device) < 8u * 441u && clockSamples() < 10 * 44100) {
        // The loop gives up after ten seconds' worth of samples, so a stuck position fails the
        // check below instead of hanging the test.
        EXPECT_LE(samplesPlayed(device), clockSamples() + 1);
        std::this_thread::yield();
    }
    EXPECT_EQ(samplesPlayed(device), 8u * 441u);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(OutputBackend, ResetOnAPlayingDeviceReturnsTheRestOnTheCallersThread)
{
    use("null");
    HWAVEOUT device = open(pcmFormat(2, 44100));
    auto buffers = makeBuffers(4, 88200);  // a second each: none ends before the reset
    for (auto& buffer : buffers) prepareAndWrite(device, *buffer);
    // A close with buffers still queued is refused and leaves the device open, so the reset can
    // follow.
    EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    // Every buffer is back by the time the reset returns.
    EXPECT_EQ(log.doneHeaders(), headersOf(buffers));
    size_t onCaller = 0;
    for (const auto& entry : log.entries())
        onCaller += entry.message == WOM_DONE && entry.thread == std::this_thread::get_id();
    // The service thread may be holding the first buffer when the reset comes and return it
    // itself; the other three are still queued and come back on the caller's thread.
    EXPECT_GE(onCaller, 3u);
    for (const auto& buffer : buffers) EXPECT_EQ(buffer->header.dwFlags, WHDR_PREPARED | WHDR_DONE);
    // A reset also takes the position back to 0.
    EXPECT_EQ(samplesPlayed(device), 0u);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    // Still four after the close: no buffer is returned twice.
    EXPECT_EQ(log.count(WOM_DONE), 4u);
}

TEST_F(OutputBackend, PausedDeviceResumesAndFinishes)
{
    use("null");
    HWAVEOUT device = open(pcmFormat(1, 22050));
    // Paused before the first write, so the buffers queue up without playing until the restart.
    EXPECT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
    auto buffers = makeBuffers(2, 441);
    for (auto& buffer : buffers) prepareAndWrite(device, *buffer);
    EXPECT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
    ASSERT_TRUE(log.waitForDone(2));
    EXPECT_EQ(log.doneHeaders(), headersOf(buffers));
    // In mono a value is a sample: 2 * 441 = 882.
    EXPECT_EQ(samplesPlayed(device), 882u);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

// As the engine's callback does: write the buffer again, and finally reset
// from inside the callback. Neither may deadlock on the service's locks.
TEST_F(OutputBackend, CallbackOnTheServiceThreadMayWriteAndReset)
{
    use("null:fast");
    // Static, so that the lambda can reach them without a capture; both are set again below for a
    // repeated run.
    static HANDLE finished;
    static bool stopping;  // only touched on the service thread
    finished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    stopping = false;
    log.onDone = [](HWAVEOUT device, WAVEHDR* header) {
        // Like the engine, ignore what the reset hands back.
        if (stopping || header->dwUser == 0) return;
        // Starting at 50, the first 49 returns write the buffer again; the 50th brings the count
        // to 0 and stops everything.
        if (--header->dwUser > 0) {
            waveOutWrite(device, header, 32);
        } else {
            // Set before the reset, which hands the other buffer back through this same callback.
            // Without it that buffer would be written again into the queue being emptied.
            stopping = true;
            waveOutReset(device);
            MMTIME time{};
            time.wType = TIME_BYTES;
            waveOutGetPosition(device, &time, 12);
            // Signalled last, so the test wakes only after the reset and the position query have
            // both come back.
            SetEvent(finished);
        }
    };
    HWAVEOUT device = open(pcmFormat(2, 44100));
    auto buffers = makeBuffers(2, 1000);
    // The second goes round until the stop; the first, written after it,
    // stops everything on its 50th return.
    buffers[0]->header.dwUser = 50;
    // Large enough not to run out before the first buffer stops the device.
    buffers[1]->header.dwUser = 1u << 30;
    prepareAndWrite(device, *buffers[1]);
    prepareAndWrite(device, *buffers[0]);
    // The limit of 60 seconds turns a deadlock into a test failure.
    ASSERT_EQ(WaitForSingleObject(finished, 60000), WAIT_OBJECT_0);
    // The reset inside the callback returned the other buffer.
    EXPECT_FALSE(buffers[1]->header.dwFlags & WHDR_INQUEUE);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    CloseHandle(finished);
}

// Random sequences of the calls the engine makes, from the host's thread,
// while the service thread returns buffers and the callback writes some of
// them again. Every sequence ends with a reset that returns everything.
TEST_F(OutputBackend, RandomCallSequencesEndWithEveryBufferReturned)
{
    // Atomic because the test's thread writes it while the callback reads it.
    static std::atomic<bool> rewrite;
    log.onDone = [](HWAVEOUT device, WAVEHDR* header) {
        // `dwUser` is the buffer's index from 0 to 5, so buffers 0 and 3 are the ones written
        // again.
        if (rewrite.load() && header->dwUser % 3 == 0) waveOutWrite(device, header, 32);
    };
    for (const char* output : {"null:fast", "null"}) {
        use(output);
        // The same seed for both outputs, so they get the same sequence of calls and a failure can
        // be repeated, apart from thread timing.
        uint32_t seed = 12345;
        auto next = [&seed](uint32_t range) {
            seed = seed * 1664525u + 1013904223u;
            // The low 8 bits are dropped because in a generator of this kind they repeat after
            // short periods.
            return (seed >> 8) % range;
        };
        for (int round = 0; round < 20; ++round) {
            HWAVEOUT device = open(pcmFormat(2, 44100));
            ASSERT_NE(device, nullptr);
            // 44 to 352 values, or 22 to 176 stereo frames: about half a millisecond to 4 ms,
            // short enough for buffers to come back between the calls.
            auto buffers = makeBuffers(6, 44 * (1 + next(8)));
            for (size_t i = 0; i < buffers.size(); ++i) {
                buffers[i]->header.dwUser = i;
                waveOutPrepareHeader(device, &buffers[i]->header, 32);
            }
            rewrite = true;
            for (int step = 0; step < 40; ++step) {
                WAVEHDR& header = buffers[next(6)]->header;
                switch (next(6)) {
                    case 0:
                    case 1:
                        waveOutWrite(device, &header, 32);  // may be refused while queued
                        break;
                    case 2:
                        waveOutPause(device);
                        break;
                    case 3:
                        waveOutRestart(device);
                        break;
                    case 4: {
                        MMTIME time{};
                        time.wType = TIME_SAMPLES;
                        waveOutGetPosition(device, &time, 12);
                        break;
                    }
                    case 5:
                        // The multiplication copies one 16-bit level into both halves: 0x1234
                        // becomes 0x12341234. The largest product is 0xFFFFFFFF, so it does not
                        // overflow.
                        waveOutSetVolume(device, next(0x10000) * 0x10001u);
                        break;
                }
            }
            // Turned off before the reset, so that the callback does not queue again what the
            // reset returns.
            rewrite = false;
            EXPECT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
            for (const auto& buffer : buffers) {
                EXPECT_FALSE(loadHeaderFlags(buffer->header) & WHDR_INQUEUE);
                EXPECT_EQ(waveOutUnprepareHeader(device, &buffer->header, 32), MMSYSERR_NOERROR);
            }
            EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
        }
    }
}

// A missing file gives an empty vector, which the size checks of the callers report.
std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// Goes from the highest byte down: the bytes 0x44 0xAC give 0xAC, then 0xAC44, which is 44100.
// There is no bounds check, so callers compare the file's size first.
uint32_t little(const std::vector<uint8_t>& bytes, size_t at, int width)
{
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
    return value;
}

void expectWaveHeader(const std::vector<uint8_t>& file, const WAVEFORMATEX& format, uint32_t dataBytes)
{
    ASSERT_EQ(file.size(), 44u + dataBytes);
    EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
    // The RIFF size leaves out the 8 bytes of its own tag and size field: 44 - 8 = 36 plus the
    // data, so 12036 for 12000 bytes of samples.
    EXPECT_EQ(little(file, 4, 4), dataBytes + 36);
    EXPECT_EQ(std::memcmp(file.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(little(file, 16, 4), 16u);
    // Format tag 1 is plain PCM, which goes with the 16-byte format chunk checked above.
    EXPECT_EQ(little(file, 20, 2), 1u);
    EXPECT_EQ(little(file, 22, 2), format.nChannels);
    EXPECT_EQ(little(file, 24, 4), format.nSamplesPerSec);
    EXPECT_EQ(little(file, 28, 4), format.nAvgBytesPerSec);
    EXPECT_EQ(little(file, 32, 2), format.nBlockAlign);
    EXPECT_EQ(little(file, 34, 2), format.wBitsPerSample);
    EXPECT_EQ(std::memcmp(file.data() + 36, "data", 4), 0);
    EXPECT_EQ(little(file, 40, 4), dataBytes);
}

// `index` counts 16-bit values over all channels, after the 44 header bytes. The cast restores the
// sign: 0xE000 becomes -8192.
int16_t sampleAt(const std::vector<uint8_t>& file, size_t index)
{
    return static_cast<int16_t>(little(file, 44 + 2 * index, 2));
}

TEST_F(OutputBackend, WavFileHoldsWhatWasPlayedAfterVolume)
{
    const std::string path = temporaryPath("volume.wav");
    use("wav:" + path);
    const WAVEFORMATEX format = pcmFormat(2, 44100);
    HWAVEOUT device = open(format);
    // Left at half, right at a quarter.
    ASSERT_EQ(waveOutSetVolume(device, 0x40008000u), MMSYSERR_NOERROR);
    auto buffers = makeBuffers(2, 3000);
    // The two extremes of the range, where an overflow or a wrong rounding direction would show.
    buffers[0]->samples[0] = 32767;
    buffers[0]->samples[1] = -32768;
    for (auto& buffer : buffers) prepareAndWrite(device, *buffer);
    ASSERT_TRUE(log.waitForDone(2));
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);

    auto file = readFile(path);
    expectWaveHeader(file, format, 12000);
    EXPECT_EQ(sampleAt(file, 0), 16383);  // 32767 * 0x8000 / 0xFFFF, towards zero
    EXPECT_EQ(sampleAt(file, 1), -8192);  // -32768 * 0x4000 / 0xFFFF
    for (size_t i = 0; i < 6000; ++i) {
        // The file holds both buffers back to back: value 3001 is value 1 of the second buffer.
        int16_t written = buffers[i / 3000]->samples[i % 3000];
        // Values alternate left and right, so even ones take the low half of the volume and odd
        // ones the high half. The largest product, 32767 * 0x8000 = 1073709056, still fits in 32
        // bits.
        int32_t gain = i % 2 == 0 ? 0x8000 : 0x4000;
        ASSERT_EQ(sampleAt(file, i), static_cast<int16_t>(written * gain / 0xFFFF)) << i;
    }
    // The buffers themselves are left as written.
    EXPECT_EQ(buffers[0]->samples[0], 32767);
}

// A buffer longer than the service plays at once is played in pieces of
// whole sample frames: a 3-byte sample across the end of a piece would
// otherwise miss its volume.
TEST_F(OutputBackend, WavFileScalesEveryTwentyFourBitSampleOfALongBuffer)
{
    const std::string path = temporaryPath("long24.wav");
    use("wav:" + path);
    const WAVEFORMATEX format = pcmFormat(2, 48000, 24);
    HWAVEOUT device = open(format);
    waveOutSetVolume(device, 0x80008000u);
    std::vector<uint8_t> bytes(6 * 6000);  // 36000 bytes: more than one piece
    // The pattern repeats every 256 bytes, which is not a multiple of 3, so a sample read one byte
    // off gives a different value.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    WAVEHDR header{};
    header.lpData = reinterpret_cast<char*>(bytes.data());
    header.dwBufferLength = static_cast<DWORD>(bytes.size());
    ASSERT_EQ(waveOutPrepareHeader(device, &header, 32), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &header, 32), MMSYSERR_NOERROR);
    ASSERT_TRUE(log.waitForDone(1));
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    auto file = readFile(path);
    ASSERT_EQ(file.size(), 44 + bytes.size());
    // Puts the 24 bits at the top of a 32-bit word and shifts them back down, which extends the
    // sign: FF FF FF becomes 0xFFFFFF00 and then -1.
    auto value24 = [](const uint8_t* p) {
        return static_cast<int32_t>((p[0] | p[1] << 8 | static_cast<uint32_t>(p[2]) << 16) << 8) >> 8;
    };
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Computed in 64 bits, since 8388607 * 0x8000 is far beyond 32 bits.
        const int64_t expected = int64_t{value24(&bytes[i])} * 0x8000 / 0xFFFF;
        ASSERT_EQ(value24(&file[44 + i]), expected) << "sample " << i / 3;
    }
}

TEST_F(OutputBackend, WavFileAtUnityVolumeIsExactlyTheSamples)
{
    const std::string path = temporaryPath("unity.wav");
    use("wav:" + path);
    const WAVEFORMATEX format = pcmFormat(1, 22050);
    // The volume is not set here, so the test also relies on the device opening at full volume.
    HWAVEOUT device = open(format);
    auto buffers = makeBuffers(3, 1001);  // odd lengths, one channel
    for (auto& buffer : buffers) prepareAndWrite(device, *buffer);
    ASSERT_TRUE(log.waitForDone(3));
    EXPECT_EQ(samplesPlayed(device), 3003u);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    auto file = readFile(path);
    // 3 * 1001 mono values of 2 bytes make 6006 bytes.
    expectWaveHeader(file, format, 6006);
    for (size_t i = 0; i < 3003; ++i) ASSERT_EQ(sampleAt(file, i), buffers[i / 1001]->samples[i % 1001]) << i;
}

TEST_F(OutputBackend, WavFileContinuesOverReopensOfTheSameFormat)
{
    const std::string path = temporaryPath("reopen.wav");
    use("wav:" + path);
    const WAVEFORMATEX stereo = pcmFormat(2, 44100);
    auto buffers = makeBuffers(2, 800);
    for (int round = 0; round < 2; ++round) {
        HWAVEOUT device = open(stereo);
        // A second open of the same file while it records is refused.
        HWAVEOUT second = nullptr;
        // Opened without a callback, so the attempt leaves no entry in the log.
        EXPECT_EQ(waveOutOpen(&second, WAVE_MAPPER, &stereo, 0, 0, 0), MMSYSERR_ALLOCATED);
        prepareAndWrite(device, *buffers[round]);
        // The log goes on counting over the reopens: 1, then 2, and 3 for the mono round below.
        ASSERT_TRUE(log.waitForDone(round + 1));
        EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
        // 800 values are 1600 bytes, so the file holds 1600 bytes after the first round and 3200
        // after the second, with the header brought up to date by the close.
        expectWaveHeader(readFile(path), stereo, 1600u * (round + 1));
    }
    auto file = readFile(path);
    // Value 800 is the first one of the second round: it was appended, not written over the start.
    EXPECT_EQ(sampleAt(file, 800), buffers[1]->samples[0]);

    // Another format starts the file again.
    const WAVEFORMATEX mono = pcmFormat(1, 32000);
    HWAVEOUT device = open(mono);
    prepareAndWrite(device, *buffers[0]);
    ASSERT_TRUE(log.waitForDone(3));
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    // 1600 bytes again: nothing is left of the 3200 recorded before.
    expectWaveHeader(readFile(path), mono, 1600);
}

TEST_F(OutputBackend, WavFileAppliesVolumeToEightBitSamples)
{
    const std::string path = temporaryPath("eight.wav");
    use("wav:" + path);
    const WAVEFORMATEX format = pcmFormat(1, 11025, 8);
    HWAVEOUT device = open(format);
    // Only the low half is set, and the mono samples come out at half level, so one channel takes
    // the left volume.
    waveOutSetVolume(device, 0x00008000u);
    std::vector<uint8_t> samples = {0, 64, 128, 192, 255};
    WAVEHDR header{};
    header.lpData = reinterpret_cast<char*>(samples.data());
    header.dwBufferLength = static_cast<DWORD>(samples.size());
    ASSERT_EQ(waveOutPrepareHeader(device, &header, 32), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &header, 32), MMSYSERR_NOERROR);
    ASSERT_TRUE(log.waitForDone(1));
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    auto file = readFile(path);
    expectWaveHeader(file, format, 5);
    // 8-bit samples are unsigned around 128, so the gain applies to the distance from there: 0 is
    // -128, halved to -64, giving 64; 255 is 127, cut from 63.5 to 63, giving 191.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 44, file.end()),
              (std::vector<uint8_t>{64, 96, 128, 160, 191}));
}

TEST_F(OutputBackend, AlsaNullPcmPlaysAndReturnsBuffers)
{
#ifndef VELOPHON_HAVE_ALSA
    GTEST_SKIP() << "built without ALSA (libasound2-dev absent at configure time)";
#else
    use("alsa:null");
    ASSERT_EQ(waveOutGetNumDevs(), 1u);
    WAVEOUTCAPSA caps{};
    ASSERT_EQ(waveOutGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "alsa:null");
    EXPECT_NE(caps.dwFormats & 0xCC0u, 0u);
    const WAVEFORMATEX format = pcmFormat(2, 44100);
    // A query only asks whether the format would be accepted, so it needs no place for a handle.
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    HWAVEOUT device = open(format);
    ASSERT_NE(device, nullptr);
    auto buffers = makeBuffers(3, 4608);
    for (auto& buffer : buffers) prepareAndWrite(device, *buffer);
    ASSERT_TRUE(log.waitForDone(3));
    EXPECT_EQ(log.doneHeaders(), headersOf(buffers));
    // An upper bound rather than an equality: buffers may be returned before the device reports
    // their last sample as played.
    EXPECT_LE(samplesPlayed(device), 3u * 2304u);
    // With the queue empty, these check that a pause and restart leave the device able to take
    // another buffer.
    waveOutPause(device);
    waveOutRestart(device);
    prepareAndWrite(device, *buffers[0]);
    // The buffer may have ended already or still be queued when the reset comes; in both cases it
    // has to be out of the queue afterwards.
    EXPECT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    EXPECT_FALSE(buffers[0]->header.dwFlags & WHDR_INQUEUE);
    EXPECT_EQ(samplesPlayed(device), 0u);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
#endif
}

TEST_F(OutputBackend, UnknownOutputNameHasNoDevice)
{
    // An unknown name, two prefixes with nothing after them and an unknown variant of null: none
    // of them may fall back to a default device.
    for (const char* name : {"speaker", "wav:", "null:slow", "alsa:"}) {
        use(name);
        EXPECT_EQ(waveOutGetNumDevs(), 0u) << name;
        const WAVEFORMATEX format = pcmFormat(2, 44100);
        HWAVEOUT device = nullptr;
        EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, 0), MMSYSERR_NODRIVER) << name;
        WAVEOUTCAPSA caps{};
        // With no devices, number 0 is itself out of range, hence a different error from the one
        // the open gives.
        EXPECT_EQ(waveOutGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_BADDEVICEID) << name;
    }
}

TEST_F(OutputBackend, DefaultHasOneDevice)
{
    unsetenv("VELOPHON_OUTPUT");
    reselectOutputBackend();
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
    WAVEOUTCAPSA caps{};
    ASSERT_EQ(waveOutGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    // The name is printed on failure because the test does not fix which backend the default turns
    // out to be.
    EXPECT_NE(caps.dwFormats & 0xCC0u, 0u) << caps.szPname;
}

}  // namespace
}  // namespace velophon::platform
