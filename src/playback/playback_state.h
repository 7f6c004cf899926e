// SPDX-License-Identifier: MIT
// State of the playback engine.
#pragma once

#include "playback/device_output.h"
#include "playback/echo.h"
#include "playback/feeder.h"
#include "playback/output_ring.h"
#include "playback/wav_capture.h"

namespace velophon {

struct PlaybackState {
    OutputRing ring;
    DeviceOutput device;
    FeederState feeder;
    EchoState echo;
    WavCapture capture;
};

}  // namespace velophon
