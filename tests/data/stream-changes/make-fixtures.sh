#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes the fixtures of this folder: two files of one second each played one
# after the other as one stream, as a common encoder writes them, where the
# second changes what the first began with: its channel count, its sampling
# rate or its layer. Run by hand only (never by the build, the tests or CI),
# from the source tree: tests/data/stream-changes/make-fixtures.sh. Debian 13:
# sox 14.4, LAME 3.100 (no Info tag frame: -t), twolame 0.4.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sox -n -r 44100 -c 1 -b 16 "$work/mono.wav" synth 1 sine 440 gain -6
sox -n -r 44100 -c 2 -b 16 "$work/stereo.wav" synth 1 sine 660 sine 990 gain -6
sox "$work/stereo.wav" -r 48000 "$work/stereo48.wav"
l3() { lame --quiet -t --noreplaygain "$@"; }
l3 -b 64 -m m "$work/mono.wav" "$work/mono.mp3"
l3 -b 128 -m j "$work/stereo.wav" "$work/stereo.mp3"
l3 -b 128 -m j "$work/stereo48.wav" "$work/stereo48.mp3"
twolame --quiet -b 96 -m m "$work/mono.wav" "$work/mono.mp2"
twolame --quiet -b 192 -m s "$work/stereo.wav" "$work/stereo.mp2"

cat "$work/mono.mp3" "$work/stereo.mp3" > mono-then-stereo.mp3
cat "$work/stereo.mp2" "$work/mono.mp2" > stereo-then-mono.mp2
cat "$work/stereo.mp3" "$work/stereo48.mp3" > 44100-then-48000.mp3
cat "$work/stereo.mp2" "$work/stereo.mp3" > layer2-then-layer3.mp3
