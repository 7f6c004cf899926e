// SPDX-License-Identifier: MIT
// The tests' reset puts back what the library keeps beside its instance as
// well, so that no test leaves a clock offset, a failing allocation, a fake
// system layer, a scripted device, a volume or a device failure to the next.
#include "support/library_reset.h"

#include <gtest/gtest.h>

#include <ctime>

#include "platform/output_backend.h"
#include "platform/test_hooks.h"
#include "platform/wave_out_volume.h"
#include "support/fake_system_layer.h"
#include "support/scripted_device.h"
#include "support/system_layer_binding.h"

namespace velophon {
namespace {

using namespace platform;

DWORD monotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<DWORD>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                              static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

TEST(LibraryReset, PutsBackTheStateOutsideTheInstance)
{
    restoreLoadState();
    setClockOffset(0x80000000u);
    failGlobalAllocAfter(0);
    test::fakeSystemLayer().bind();
    installScriptedDevices({ScriptedDeviceSetup{}});
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, 0, &format, 0, 0, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutSetVolume(device, 0x12345678u), MMSYSERR_NOERROR);
    noteDeviceFailure("the device stopped");
    state.boundary.attachCount = 5;

    restoreLoadState();

    EXPECT_EQ(state.boundary.attachCount, 0);
    // Half the clock's range away before the reset: far beyond any delay here.
    EXPECT_LT(GetTickCount() - monotonicMilliseconds(), 0x10000000u);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    EXPECT_NE(block, nullptr);
    GlobalFree(block);
    EXPECT_EQ(boundSystemLayer.readStream, lombrixSystemLayer().readStream);
    EXPECT_EQ(boundSystemLayer.probeStream, lombrixSystemLayer().probeStream);
    EXPECT_EQ(scriptedOpenDevices(), 0u);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_INVALHANDLE);  // dropped with the scripted device
    EXPECT_EQ(rememberedVolume(0).load(), unityVolume);
    EXPECT_EQ(deviceFailure(), nullptr);
}

}  // namespace
}  // namespace velophon
