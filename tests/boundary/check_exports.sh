#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shared library exports exactly the 22 functions and the ordinal lookup.
set -euo pipefail
library=$1
expected="AttachStream Control FindOutputDevice GetBitRate GetPlayPosition GetVolume HaltOutput OpenStream
PausePlayback PreparePlayback ResetStream RestartPlayback ScheduleFill SelectChannels SetDeferFill SetRateMode
SetVolume StartFillWindow StartPlayback StopOutput StopStream StreamRequest VelophonExportByOrdinal"
actual=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TtWiV]$/ || $2 == "T" {print $3}' | sort)
wanted=$(printf '%s\n' $expected | sort)
if [ "$actual" != "$wanted" ]; then
    echo "exported symbols differ:"
    diff <(echo "$wanted") <(echo "$actual") || true
    exit 1
fi
echo "exports: 23 symbols as expected"
