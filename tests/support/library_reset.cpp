// SPDX-License-Identifier: MIT
#include "support/library_reset.h"

#include <cstring>
#include <new>

#include "input/system_layer.h"
#include "platform/output_backend.h"
#include "platform/test_hooks.h"
#include "playback/echo.h"
#include "playback/output_ring.h"
#include "support/scripted_device.h"
#include "support/system_layer_binding.h"
#include "synthesis/polyphase_synthesis.h"
#include "synthesis/precise_synthesis.h"

namespace velophon {

// Rebuilds the global instance first, then zeroes the areas beside it and rebinds the system
// layer, output backend and kernels. Everything here writes shared globals without a lock, so it
// relies on no library thread running.
void restoreLoadState()
{
    // Destroying and constructing in the same storage reruns every member initialiser without
    // needing an assignable type. Between these two lines no live object exists at that address.
    state.~LibraryState();
    new (&state) LibraryState();
    // The areas outside the record go back to their zeros as well.
    std::memset(outputAreas, 0, sizeof(outputAreas));
    std::memset(echoHistoryAreas, 0, sizeof(echoHistoryAreas));
    std::memset(wideHistoryAreas, 0, sizeof(wideHistoryAreas));
    bindSystemLayer(lombrixSystemLayer());
    platform::dropScriptedDevices();
    platform::reselectOutputBackend();
    platform::noteDeviceFailure(nullptr);
    platform::setClockOffset(0);
    platform::clearGlobalAllocFailure();
    selectBlockKernel(defaultBlockKernel());
    selectConversionKernel(defaultConversionKernel());
    selectPreciseKernel(defaultPreciseKernel());
    selectPreciseConversion(defaultPreciseConversion());
}

}  // namespace velophon

namespace velophon::platform {

void reselectOutputBackend()
{
    // Null stands for no explicit choice, which makes the service pick from the environment again.
    setOutputBackend(nullptr);
}

}  // namespace velophon::platform
