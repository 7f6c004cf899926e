// SPDX-License-Identifier: MIT
// The wave-output service's semantics, shown on the scripted device: its
// manual clock makes every completion happen where the test says.
#include "support/scripted_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

#include "platform/wave_out.h"
#include "wave_test_support.h"

namespace velophon::platform {
namespace {

using test::CallbackLog;
using test::PcmBuffer;
using test::pcmFormat;

// Drives the waveOut calls against scripted devices and checks their results, the header flags,
// the callback messages and the play position. The fixture installs one card before each test; a
// test opens it with the log's callback, prepares and writes buffers, and then moves the clock
// with advanceScriptedClock or playAllScripted. Completions are delivered on the thread that moves
// the clock, so a test can check the log straight after the call. The devices and the records of
// opens and writes sit behind free functions rather than in the fixture, and a test that needs
// other devices installs its own set over the first.
constexpr DWORD all16Bit = WAVE_FORMAT_1M16 | WAVE_FORMAT_1S16 | WAVE_FORMAT_2M16 | WAVE_FORMAT_2S16 |
                           WAVE_FORMAT_4M16 | WAVE_FORMAT_4S16;

// GoogleTest builds a new fixture for each test, so the log starts out empty, while the scripted
// devices outlive the object and have to be installed and removed around it.
class ScriptedDevice : public ::testing::Test {
protected:
    void SetUp() override { installScriptedDevices({ScriptedDeviceSetup{"card", all16Bit}}); }
    void TearDown() override
    {
        // Has to come before the removal, while the count still tells of this test's opens. It
        // also fails when an ASSERT ends a test before its close.
        EXPECT_EQ(scriptedOpenDevices(), 0u) << "a test left a device open";
        removeScriptedDevices();
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed open
    // therefore does not stop the test, which is why some callers check the handle for null
    // themselves.
    HWAVEOUT open(const WAVEFORMATEX& format, UINT deviceId = WAVE_MAPPER)
    {
        HWAVEOUT device = nullptr;
        EXPECT_EQ(waveOutOpen(&device, deviceId, &format, reinterpret_cast<uintptr_t>(&CallbackLog::proc),
                              log.instance(), CALLBACK_FUNCTION),
                  MMSYSERR_NOERROR);
        return device;
    }
    // A failing ASSERT here leaves only this helper; the calling test goes on.
    void prepareAndWrite(HWAVEOUT device, PcmBuffer& buffer)
    {
        ASSERT_EQ(waveOutPrepareHeader(device, &buffer.header, 32), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(device, &buffer.header, 32), MMSYSERR_NOERROR);
    }
    DWORD position(HWAVEOUT device, UINT type)
    {
        MMTIME time{};
        time.wType = type;
        EXPECT_EQ(waveOutGetPosition(device, &time, 12), MMSYSERR_NOERROR);
        // The service may answer in another unit than the one asked for and says so in wType, so
        // the number means nothing until the unit has been compared.
        EXPECT_EQ(time.wType, type);
        // The sample, byte and millisecond counts share storage in the union, so this one member
        // serves for all the units the tests ask for.
        return time.u.sample;
    }

    // Each open passes its instance value along as callback data. As a fixture member it lives
    // until after TearDown.
    CallbackLog log;
};

TEST_F(ScriptedDevice, CapabilitiesAreThoseInstalled)
{
    installScriptedDevices({{"eight-bit", WAVE_FORMAT_1M08 | WAVE_FORMAT_4S08, 1},
                            {"stereo card", WAVE_FORMAT_4S16, 2},
                            {"broken", all16Bit, 2, true, true}});
    EXPECT_EQ(waveOutGetNumDevs(), 3u);
    WAVEOUTCAPSA caps{};
    ASSERT_EQ(waveOutGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "eight-bit");
    EXPECT_EQ(caps.dwFormats, WAVE_FORMAT_1M08 | WAVE_FORMAT_4S08);
    EXPECT_EQ(caps.wChannels, 1);
    ASSERT_EQ(waveOutGetDevCapsA(1, &caps, 52), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "stereo card");
    EXPECT_EQ(caps.dwFormats, WAVE_FORMAT_4S16);
    // Device 2 was set up to fail this call, yet it still counts among the three devices. Index 3
    // is one past the last and gives a different error.
    EXPECT_EQ(waveOutGetDevCapsA(2, &caps, sizeof caps), MMSYSERR_ERROR);
    EXPECT_EQ(waveOutGetDevCapsA(3, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutGetDevCapsA(0, nullptr, sizeof caps), MMSYSERR_INVALPARAM);

    installScriptedDevices({});
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
    WAVEFORMATEX format = pcmFormat(2, 44100);
    HWAVEOUT device = nullptr;
    // With nothing installed, the query and the real open both report a missing driver, not a bad
    // format, and the handle keeps its null.
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NODRIVER);
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, 0), MMSYSERR_NODRIVER);
    EXPECT_EQ(device, nullptr);
}

TEST_F(ScriptedDevice, QueryAnswersFromTheFormatBitsAndOpensNothing)
{
    struct Case {
        DWORD formats;
        bool otherRates;
        WAVEFORMATEX format;
        MMRESULT expected;
    };
    WAVEFORMATEX notPcm = pcmFormat(2, 44100);
    notPcm.wFormatTag = 3;
    WAVEFORMATEX badAlign = pcmFormat(2, 44100);
    // Stereo 16-bit frames take 2 * 2 = 4 bytes, so an alignment of 2 contradicts the other
    // fields.
    badAlign.nBlockAlign = 2;
    WAVEFORMATEX badAverage = pcmFormat(2, 44100);
    // The consistent value would be 44100 * 4 = 176400 bytes per second.
    badAverage.nAvgBytesPerSec = 44100;
    // A rate that has format bits, such as 22050 Hz, needs the bit for its exact channels and
    // width. The 48000, 24000 and 16000 Hz cases depend on the otherRates switch and on a set bit
    // with the same channels: WAVE_FORMAT_4S16 lets stereo 48000 pass but not mono 24000.
    const Case cases[] = {
        {WAVE_FORMAT_4S16, true, pcmFormat(2, 44100), MMSYSERR_NOERROR},
        {WAVE_FORMAT_4S16, true, pcmFormat(1, 44100), WAVERR_BADFORMAT},
        {WAVE_FORMAT_4S16, true, pcmFormat(2, 22050), WAVERR_BADFORMAT},
        {WAVE_FORMAT_4S16, true, pcmFormat(2, 44100, 8), WAVERR_BADFORMAT},
        {WAVE_FORMAT_4S16, true, pcmFormat(2, 48000), MMSYSERR_NOERROR},
        {WAVE_FORMAT_4S16, false, pcmFormat(2, 48000), WAVERR_BADFORMAT},
        {WAVE_FORMAT_4S16, true, pcmFormat(1, 24000), WAVERR_BADFORMAT},
        {WAVE_FORMAT_2M16, true, pcmFormat(1, 22050), MMSYSERR_NOERROR},
        {WAVE_FORMAT_2M16, true, pcmFormat(1, 16000), MMSYSERR_NOERROR},
        {WAVE_FORMAT_1M08, true, pcmFormat(1, 11025, 8), MMSYSERR_NOERROR},
        {all16Bit, true, notPcm, WAVERR_BADFORMAT},
        {all16Bit, true, badAlign, WAVERR_BADFORMAT},
        {all16Bit, true, badAverage, WAVERR_BADFORMAT},
    };
    for (const Case& c : cases) {
        installScriptedDevices({{"card", c.formats, 2, c.otherRates}});
        // A query yields no handle, so the handle pointer may be null.
        EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &c.format, 0, 0, WAVE_FORMAT_QUERY), c.expected)
            << "formats " << c.formats << " rate " << c.format.nSamplesPerSec << " channels "
            << c.format.nChannels << " bits " << c.format.wBitsPerSample;
        EXPECT_EQ(scriptedOpenDevices(), 0u);
    }
    EXPECT_EQ(log.entries().size(), 0u);
}

TEST_F(ScriptedDevice, MapperOpensTheFirstDeviceThatAccepts)
{
    // The first device takes only mono at 22050 Hz, so the mapper has to pass over it for 44100 Hz
    // stereo and settle on index 1.
    installScriptedDevices({{"narrow", WAVE_FORMAT_2M16}, {"wide", WAVE_FORMAT_4S16}});
    WAVEFORMATEX format = pcmFormat(2, 44100);
    HWAVEOUT device = open(format);
    ASSERT_NE(device, nullptr);
    auto opens = scriptedOpens();
    ASSERT_EQ(opens.size(), 1u);
    // The record keeps the id that was asked for apart from the index of the device that was
    // chosen.
    EXPECT_EQ(opens[0].deviceId, WAVE_MAPPER);
    EXPECT_EQ(opens[0].deviceIndex, 1);
    EXPECT_EQ(opens[0].flags, CALLBACK_FUNCTION);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);

    HWAVEOUT other = nullptr;
    // Naming device 0 directly gets no fallback to the device that could play the format.
    EXPECT_EQ(waveOutOpen(&other, 0, &format, 0, 0, 0), WAVERR_BADFORMAT);
    EXPECT_EQ(waveOutOpen(&other, 2, &format, 0, 0, 0), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutOpen(&other, 1, &format, 0, 0, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(other), MMSYSERR_NOERROR);
}

TEST_F(ScriptedDevice, OpenAndCloseAreReportedToTheCallback)
{
    HWAVEOUT device = open(pcmFormat(2, 44100));
    ASSERT_NE(device, nullptr);
    PcmBuffer buffer(400, 1);
    prepareAndWrite(device, buffer);
    // A close is refused while a buffer is queued and leaves the handle open, so the same call
    // succeeds once everything has played.
    EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);
    playAllScripted();
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutWrite(device, &buffer.header, 32), MMSYSERR_INVALHANDLE);

    auto entries = log.entries();
    // The refused closes and the refused write add no message of their own.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].message, WOM_OPEN);
    EXPECT_EQ(entries[1].message, WOM_DONE);
    EXPECT_EQ(entries[1].header, &buffer.header);
    EXPECT_EQ(entries[2].message, WOM_CLOSE);
    for (const auto& entry : entries) EXPECT_EQ(entry.thread, std::this_thread::get_id());
}

TEST_F(ScriptedDevice, HeaderFlagsFollowPrepareWriteAndCompletion)
{
    HWAVEOUT device = open(pcmFormat(2, 44100));
    PcmBuffer buffer(400, 2);
    EXPECT_EQ(waveOutWrite(device, &buffer.header, 32), WAVERR_UNPREPARED);
    EXPECT_EQ(waveOutPrepareHeader(device, &buffer.header, 32), MMSYSERR_NOERROR);
    EXPECT_EQ(buffer.header.dwFlags, WHDR_PREPARED);
    EXPECT_EQ(waveOutWrite(device, &buffer.header, 32), MMSYSERR_NOERROR);
    EXPECT_EQ(buffer.header.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
    EXPECT_EQ(waveOutWrite(device, &buffer.header, 32), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(device, &buffer.header, 32), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutPrepareHeader(device, &buffer.header, 32), WAVERR_STILLPLAYING);
    // The refused second write did not queue the buffer twice.
    EXPECT_EQ(scriptedQueuedBuffers(), 1u);

    playAllScripted();
    EXPECT_EQ(buffer.header.dwFlags, WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(scriptedQueuedBuffers(), 0u);
    // Writing again clears the done mark until it has played again.
    EXPECT_EQ(waveOutWrite(device, &buffer.header, 32), MMSYSERR_NOERROR);
    EXPECT_EQ(buffer.header.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
    playAllScripted();
    EXPECT_EQ(waveOutUnprepareHeader(device, &buffer.header, 32), MMSYSERR_NOERROR);
    // Unpreparing takes away only the prepared mark; the done mark stays.
    EXPECT_EQ(buffer.header.dwFlags, WHDR_DONE);

    auto writes = scriptedWrites();
    // Only the two accepted writes are recorded, not the unprepared one or the one made while the
    // buffer was queued. Each holds 400 samples of 2 bytes, or 800 bytes.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].header, &buffer.header);
    EXPECT_EQ(writes[0].bytes.size(), 800u);
    EXPECT_EQ(std::memcmp(writes[0].bytes.data(), buffer.samples.data(), 800), 0);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(ScriptedDevice, ManualClockCompletesBuffersInOrderAsTheirEndIsPlayed)
{
    HWAVEOUT device = open(pcmFormat(2, 44100));
    PcmBuffer first(2000, 1), second(2000, 2), third(1000, 3);  // 1000, 1000, 500 frames
    for (PcmBuffer* buffer : {&first, &second, &third}) prepareAndWrite(device, *buffer);

    // One frame short of the first buffer's end at 1000: the position moves, but no message may
    // come yet.
    advanceScriptedClock(999);
    EXPECT_EQ(log.count(WOM_DONE), 0u);
    EXPECT_EQ(position(device, TIME_SAMPLES), 999u);
    EXPECT_EQ(scriptedPlayedSamples(), 999u);
    advanceScriptedClock(1);
    EXPECT_EQ(log.doneHeaders(), std::vector<WAVEHDR*>{&first.header});
    EXPECT_TRUE(first.header.dwFlags & WHDR_DONE);
    EXPECT_FALSE(second.header.dwFlags & WHDR_DONE);
    // Brings the total to 2200 frames, past the second buffer's end at 2000 and 200 frames into
    // the third, which ends at 2500.
    advanceScriptedClock(1200);
    EXPECT_EQ(log.count(WOM_DONE), 2u);
    EXPECT_EQ(position(device, TIME_SAMPLES), 2200u);
    // The device runs dry: frames beyond the queued ones are not counted.
    advanceScriptedClock(10000);
    EXPECT_EQ(log.doneHeaders(), (std::vector<WAVEHDR*>{&first.header, &second.header, &third.header}));
    EXPECT_EQ(position(device, TIME_SAMPLES), 2500u);
    EXPECT_EQ(scriptedQueuedBuffers(), 0u);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(ScriptedDevice, EmptyBufferCompletesAtTheNextTick)
{
    HWAVEOUT device = open(pcmFormat(2, 44100));
    PcmBuffer empty(0, 1);
    prepareAndWrite(device, empty);
    // An empty buffer ends where it starts, so a tick of no frames at all is enough to complete
    // it.
    advanceScriptedClock(0);
    EXPECT_EQ(log.doneHeaders(), std::vector<WAVEHDR*>{&empty.header});
    EXPECT_EQ(position(device, TIME_BYTES), 0u);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(ScriptedDevice, PositionInEachUnit)
{
    HWAVEOUT device = open(pcmFormat(1, 22050));
    PcmBuffer buffer(22050, 1);
    prepareAndWrite(device, buffer);
    // At 22050 Hz, 2205 frames last 100 ms, and mono 16-bit frames of 2 bytes make that 4410
    // bytes.
    advanceScriptedClock(2205);
    EXPECT_EQ(position(device, TIME_SAMPLES), 2205u);
    EXPECT_EQ(position(device, TIME_BYTES), 4410u);
    EXPECT_EQ(position(device, TIME_MS), 100u);
    // A unit the service does not support is no error: it answers in bytes and rewrites wType, so
    // callers have to read the unit back.
    for (UINT unsupported : {0u, 8u, 0x10u}) {
        MMTIME time{};
        time.wType = unsupported;
        ASSERT_EQ(waveOutGetPosition(device, &time, 12), MMSYSERR_NOERROR);
        EXPECT_EQ(time.wType, TIME_BYTES) << unsupported;
        EXPECT_EQ(time.u.cb, 4410u) << unsupported;
    }
    MMTIME time{};
    EXPECT_EQ(waveOutGetPosition(device, nullptr, 12), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutGetPosition(nullptr, &time, 12), MMSYSERR_INVALHANDLE);
    // 19845 of the 22050 frames are still queued, and without the reset the close would be
    // refused.
    waveOutReset(device);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(ScriptedDevice, PlannedFailuresHitTheChosenCalls)
{
    // Lets three calls through and then fails one, so the fourth result is the error and the fifth
    // is good again.
    failScriptedCall(ScriptedCall::prepare, MMSYSERR_NOMEM, 1, 3);
    HWAVEOUT device = open(pcmFormat(2, 44100));
    std::vector<std::unique_ptr<PcmBuffer>> buffers;
    std::vector<MMRESULT> results;
    for (int i = 0; i < 5; ++i) {
        buffers.push_back(std::make_unique<PcmBuffer>(100, i));
        results.push_back(waveOutPrepareHeader(device, &buffers.back()->header, 32));
    }
    EXPECT_EQ(results, (std::vector<MMRESULT>{0, 0, 0, MMSYSERR_NOMEM, 0}));
    EXPECT_EQ(buffers[3]->header.dwFlags, 0u);
    // The failed call counts as well.
    EXPECT_EQ(scriptedCallCount(ScriptedCall::prepare), 5u);

    failScriptedCall(ScriptedCall::write, MMSYSERR_ERROR);
    EXPECT_EQ(waveOutWrite(device, &buffers[0]->header, 32), MMSYSERR_ERROR);
    // A failed write leaves the header prepared and out of the queue, so the same header can be
    // written again without preparing it anew.
    EXPECT_EQ(buffers[0]->header.dwFlags, WHDR_PREPARED);
    EXPECT_EQ(scriptedQueuedBuffers(), 0u);
    EXPECT_EQ(waveOutWrite(device, &buffers[0]->header, 32), MMSYSERR_NOERROR);
    EXPECT_EQ(scriptedWrites().size(), 1u);
    playAllScripted();
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);

    // A query that passes and the open after it that fails.
    failScriptedCall(ScriptedCall::open, MMSYSERR_ALLOCATED);
    WAVEFORMATEX format = pcmFormat(2, 44100);
    HWAVEOUT refused = nullptr;
    // Queries and real opens are planned separately: this query does not use up the failure meant
    // for the open.
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutOpen(&refused, WAVE_MAPPER, &format, 0, 0, CALLBACK_FUNCTION), MMSYSERR_ALLOCATED);
    EXPECT_EQ(refused, nullptr);
    // The count of 2 spoils the next two queries, and the third passes.
    failScriptedCall(ScriptedCall::query, WAVERR_BADFORMAT, 2);
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT);
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT);
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    auto opens = scriptedOpens();
    // Queries and failures are recorded too: the first open, the passing query, the refused open
    // at index 2, then the three queries from index 3 on.
    ASSERT_EQ(opens.size(), 6u);
    EXPECT_EQ(opens[2].result, MMSYSERR_ALLOCATED);
    EXPECT_EQ(opens[3].flags, WAVE_FORMAT_QUERY);
}

TEST_F(ScriptedDevice, ResetReturnsEveryQueuedBufferOnTheCallersThread)
{
    HWAVEOUT device = open(pcmFormat(2, 44100));
    PcmBuffer first(2000, 1), second(2000, 2), third(2000, 3);
    for (PcmBuffer* buffer : {&first, &second, &third}) prepareAndWrite(device, *buffer);
    // Ends the first buffer at frame 1000 and stops halfway through the second, so the reset meets
    // one buffer partly played and one untouched.
    advanceScriptedClock(1500);
    ASSERT_EQ(log.count(WOM_DONE), 1u);

    EXPECT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    // The reset hands back the remaining two in the order they were written, each marked done
    // although it was not played to its end.
    EXPECT_EQ(log.doneHeaders(), (std::vector<WAVEHDR*>{&first.header, &second.header, &third.header}));
    for (PcmBuffer* buffer : {&second, &third}) EXPECT_EQ(buffer->header.dwFlags, WHDR_PREPARED | WHDR_DONE);
    for (const auto& entry : log.entries()) EXPECT_EQ(entry.thread, std::this_thread::get_id());
    EXPECT_EQ(position(device, TIME_SAMPLES), 0u);
    EXPECT_EQ(scriptedQueuedBuffers(), 0u);

    // Playing resumes from a fresh start with the next write.
    prepareAndWrite(device, first);
    advanceScriptedClock(300);
    EXPECT_EQ(position(device, TIME_SAMPLES), 300u);
    // 700 of the buffer's 1000 frames are still unplayed, so the close needs another reset first.
    waveOutReset(device);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(ScriptedDevice, PauseHoldsTheClockUntilRestart)
{
    HWAVEOUT device = open(pcmFormat(2, 44100));
    PcmBuffer buffer(2000, 1);
    prepareAndWrite(device, buffer);
    advanceScriptedClock(100);
    EXPECT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
    // Would run far past the buffer's end at frame 1000 if the device were not paused.
    advanceScriptedClock(5000);
    EXPECT_EQ(position(device, TIME_SAMPLES), 100u);
    EXPECT_EQ(log.count(WOM_DONE), 0u);
    EXPECT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
    advanceScriptedClock(5000);
    // The remaining 900 frames play after the restart, and the count stops at the buffer's end.
    EXPECT_EQ(position(device, TIME_SAMPLES), 1000u);
    EXPECT_EQ(log.count(WOM_DONE), 1u);
    EXPECT_EQ(waveOutPause(nullptr), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutRestart(nullptr), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(ScriptedDevice, VolumeBelongsToEachOpenAndIsRememberedForTheNext)
{
    HWAVEOUT first = open(pcmFormat(2, 44100));
    HWAVEOUT second = open(pcmFormat(2, 44100));
    DWORD volume = 0;
    ASSERT_EQ(waveOutGetVolume(first, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0xFFFFFFFFu);
    // The two halves differ, so a mix-up of the channels would show: the low word is the left
    // channel at about half, the high word the right at about a quarter.
    ASSERT_EQ(waveOutSetVolume(first, 0x40008000u), MMSYSERR_NOERROR);
    waveOutGetVolume(first, &volume);
    EXPECT_EQ(volume, 0x40008000u);
    waveOutGetVolume(second, &volume);
    EXPECT_EQ(volume, 0xFFFFFFFFu);
    EXPECT_EQ(waveOutClose(first), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(second), MMSYSERR_NOERROR);

    // A host that opens, sets and closes sets the volume of later opens.
    HWAVEOUT third = open(pcmFormat(1, 22050));
    waveOutGetVolume(third, &volume);
    // What carries over is the volume last set, not that of the last handle closed: second was
    // closed after first and still had full volume.
    EXPECT_EQ(volume, 0x40008000u);
    EXPECT_EQ(waveOutGetVolume(third, nullptr), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutClose(third), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutGetVolume(third, &volume), MMSYSERR_INVALHANDLE);
}

// The engine's callback writes the next buffer from inside WOM_DONE; the
// service must not hold a lock of its own across the call.
TEST_F(ScriptedDevice, CallbackMayWriteFromInsideDone)
{
    log.onDone = [](HWAVEOUT device, WAVEHDR* header) {
        // The test reads dwUser before lowering it: the callbacks see 3, 2, 1 and 0, and the last
        // does not write. The header must already be out of the queue when the callback runs, or
        // the write would be refused as still playing.
        if (header->dwUser-- > 0) waveOutWrite(device, header, 32);
    };
    HWAVEOUT device = open(pcmFormat(2, 44100));
    PcmBuffer buffer(200, 1);
    buffer.header.dwUser = 3;
    prepareAndWrite(device, buffer);
    // Has to go on until the buffers queued by its own callbacks have played too.
    playAllScripted();
    EXPECT_EQ(log.count(WOM_DONE), 4u);
    EXPECT_EQ(scriptedWrites().size(), 4u);
    // Four rounds of 100 stereo frames.
    EXPECT_EQ(position(device, TIME_SAMPLES), 400u);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(ScriptedDevice, NewInstallDropsDevicesLeftOpen)
{
    HWAVEOUT stale = open(pcmFormat(2, 44100));
    PcmBuffer buffer(400, 1);
    prepareAndWrite(stale, buffer);
    // Replaces the devices without closing the handle. The queued buffer gets no done message, and
    // the old handle becomes invalid rather than reaching the new device.
    installScriptedDevices({ScriptedDeviceSetup{}});
    EXPECT_EQ(scriptedOpenDevices(), 0u);
    playAllScripted();
    EXPECT_EQ(log.count(WOM_DONE), 0u);
    EXPECT_EQ(waveOutWrite(stale, &buffer.header, 32), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(stale), MMSYSERR_INVALHANDLE);
}

TEST_F(ScriptedDevice, WaitForWritesReturnsOnceAnotherThreadHasWritten)
{
    HWAVEOUT device = open(pcmFormat(2, 44100));
    PcmBuffer first(100, 1), second(100, 2);
    ASSERT_EQ(waveOutPrepareHeader(device, &first.header, 32), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutPrepareHeader(device, &second.header, 32), MMSYSERR_NOERROR);
    // Nothing has been written yet, and a timeout of 0 gives the answer without waiting.
    EXPECT_FALSE(waitForScriptedWrites(1, 0));
    std::thread writer([&] {
        waveOutWrite(device, &first.header, 32);
        waveOutWrite(device, &second.header, 32);
    });
    // Waits with no time limit, so it relies on both writes being accepted. EXPECT matters here:
    // an ASSERT that left the test before the join would destroy a running std::thread, which ends
    // the whole program.
    EXPECT_TRUE(waitForScriptedWrites(2, INFINITE));
    writer.join();
    EXPECT_EQ(scriptedWrites().size(), 2u);
    playAllScripted();
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

}  // namespace
}  // namespace velophon::platform
