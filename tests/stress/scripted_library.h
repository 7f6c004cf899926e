// SPDX-License-Identifier: MIT
// The library loaded as a host process loads it, over the fake system layer
// serving silent Layer II frames and one scripted output device; and its
// unloading. Shared by the stress fixtures that play through the exports.
#pragma once

#include "boundary/library_entry.h"
#include "boundary/library_state.h"
#include "support/fake_system_layer.h"
#include "support/library_reset.h"
#include "support/scripted_device.h"
#include "support/test_streams.h"
#include "velophon.h"

namespace velophon::test {

inline void loadLibraryOnScriptedDevice(FakeSystemLayer& fake, int frames)
{
    restoreLoadState();
    fake = FakeSystemLayer{};
    fake.stream = silentLayer2Stream(frames);
    fake.bind();
    platform::installScriptedDevices({platform::ScriptedDeviceSetup{}});
    libraryEntry(processAttach);
}

inline void unloadLibraryOnScriptedDevice()
{
    StopStream();
    libraryEntry(processDetach);
    platform::removeScriptedDevices();
    FakeSystemLayer::unbind();
}

}  // namespace velophon::test
