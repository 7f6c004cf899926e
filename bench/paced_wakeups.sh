#!/bin/sh
# SPDX-License-Identifier: MIT
# Wake-ups of paced playback: plays FILE for SECONDS (default 20) on the
# paced null device and prints, per thread, the voluntary context switches
# (each one a wake-up) and their rate, read from /proc just before the end.
#   bench/paced_wakeups.sh build/velophon music.mp3 [SECONDS] [PLAYER OPTIONS...]
set -eu
player=$1
file=$2
seconds=${3:-20}
[ $# -ge 3 ] && shift 3 || shift 2
"$player" play --quiet --output null --length "$seconds" "$@" "$file" &
pid=$!
sleep $((seconds - 1))
total=0
for task in /proc/$pid/task/*; do
    switches=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status")
    total=$((total + switches))
    echo "thread $(basename "$task"): $switches"
done
echo "all threads: $total in $((seconds - 1)) s, $((total / (seconds - 1))) a second"
grep VmHWM "/proc/$pid/status"
wait $pid
