#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shared library exports exactly the 22 functions, the ordinal lookup and
# the handle API.
set -euo pipefail
library=$1
expected="AttachStream Control FindOutputDevice GetBitRate GetPlayPosition GetVolume HaltOutput OpenStream
PausePlayback PreparePlayback ResetStream RestartPlayback ScheduleFill SelectChannels SetDeferFill SetRateMode
SetVolume StartFillWindow StartPlayback StopOutput StopStream StreamRequest VelophonExportByOrdinal
velophon_close velophon_feed velophon_feed_end velophon_get_format velophon_get_report velophon_get_stream_info velophon_open_feed velophon_open_file
velophon_open_memory velophon_read_f32 velophon_read_s16 velophon_read_s24 velophon_seek velophon_set_channels
velophon_set_equaliser velophon_set_gapless velophon_set_half_rate velophon_set_precise velophon_strerror
velophon_tell"
actual=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TtWiV]$/ || $2 == "T" {print $3}' | sort)
wanted=$(printf '%s\n' $expected | sort)
if [ "$actual" != "$wanted" ]; then
    echo "exported symbols differ:"
    diff <(echo "$wanted") <(echo "$actual") || true
    exit 1
fi
echo "exports: $(echo "$wanted" | wc -l) symbols as expected"
