// SPDX-License-Identifier: MIT
// The active wave-output backend and the devices open on the service.
#include <algorithm>
#include <cstdlib>

#include "platform/wave_out_device.h"
#include "platform/wave_out_volume.h"

namespace velophon::platform {

namespace {

struct Registry {
    std::mutex mutex;
    std::shared_ptr<OutputBackend> activeBackend;
    std::vector<std::shared_ptr<WaveOutDevice>> openDevices;
};

// Built at first use and never destroyed: a device left open at exit keeps
// its service thread, which must not find these records gone.
Registry& registry()
{
    static Registry* instance = new Registry;
    return *instance;
}

}  // namespace

std::shared_ptr<OutputBackend> activeOutputBackend()
{
    std::lock_guard lock(registry().mutex);
    if (!registry().activeBackend) {
        registry().activeBackend = makeOutputBackend(std::getenv("VELOPHON_OUTPUT"));
        forgetRememberedVolumes();
    }
    return registry().activeBackend;
}

void setOutputBackend(std::shared_ptr<OutputBackend> next)
{
    std::lock_guard lock(registry().mutex);
    registry().activeBackend = std::move(next);
    forgetRememberedVolumes();
}

void registerDevice(std::shared_ptr<WaveOutDevice> device)
{
    std::lock_guard lock(registry().mutex);
    registry().openDevices.push_back(std::move(device));
}

void unregisterDevice(const std::shared_ptr<WaveOutDevice>& device)
{
    std::lock_guard lock(registry().mutex);
    auto& devices = registry().openDevices;
    auto found = std::find(devices.begin(), devices.end(), device);
    if (found != devices.end()) devices.erase(found);
}

std::shared_ptr<WaveOutDevice> findDevice(HWAVEOUT handle)
{
    std::lock_guard lock(registry().mutex);
    for (const auto& device : registry().openDevices)
        if (device.get() == handle) return device;
    return nullptr;
}

std::vector<std::shared_ptr<WaveOutDevice>> openDevices()
{
    std::lock_guard lock(registry().mutex);
    return registry().openDevices;
}

}  // namespace velophon::platform
