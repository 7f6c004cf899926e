// SPDX-License-Identifier: MIT
// The player's four commands; each returns the process's exit status.
#pragma once

#include "options.h"

namespace velophon::player {

int runPlay(const PlayerOptions& options);
int runDecode(const PlayerOptions& options);
int runInfo(const PlayerOptions& options);
int runBench(const PlayerOptions& options);
int runListDevices();

}  // namespace velophon::player
