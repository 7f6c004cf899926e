#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes the half-rate fixtures of this folder: two seconds of two sweeps that
# stay above a quarter of 44.1 kHz (11.5 to 19 kHz rising on the left, falling
# on the right, faded in and out so that no onset click reaches below), as
# LAME and twolame write them at their usual settings. At
# half rate nothing of them belongs in the output: all that is heard there
# is folded back. Run by hand only (never by the build, the tests or CI),
# from the source tree: tests/data/half-rate/make-fixtures.sh. Debian 13:
# sox 14.4, LAME 3.100, twolame 0.4.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sox -n -r 44100 -c 2 -b 16 "$work/source.wav" synth 2 sine 11500-19000 sine 19000-11500 gain -3 fade h 0.1 2 0.1
lame --quiet -t --noreplaygain -b 192 "$work/source.wav" sweep-above-quarter-rate.mp3
twolame --quiet -b 192 "$work/source.wav" sweep-above-quarter-rate.mp2
