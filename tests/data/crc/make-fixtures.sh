#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes the fixtures of this folder: the same second of sound encoded with and
# without CRC protection, as common encoders write them, so that the tests can
# join a file without CRC and one with it. Run by hand only (never by the
# build, the tests or CI), from the source tree: tests/data/crc/make-fixtures.sh.
# Debian 12: sox 14.4, LAME 3.100 (no Info tag frame: -t), twolame 0.4.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One second of two different channels: a falling sweep on the left, a chord on the right.
sox -n -r 44100 -c 2 -b 16 "$work/source.wav" synth 1 sine 4000-200 sine 330 sine 554 gain -10

lame --quiet -t --noreplaygain -b 128 -m j "$work/source.wav" l3-plain.mp3
lame --quiet -t --noreplaygain -b 128 -m j -p "$work/source.wav" l3-crc.mp3
twolame --quiet -b 192 "$work/source.wav" l2-plain.mp2
twolame --quiet -b 192 --protect "$work/source.wav" l2-crc.mp2
