#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes the fixtures of this folder: three-second streams as common encoders
# write them, for the duration and the seeks. Run by hand only (never by the
# build, the tests or CI), from the source tree:
# tests/data/timing/make-fixtures.sh. Debian 13: sox 14.4, LAME 3.100,
# twolame 0.4.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Three seconds of two different channels: a sweep on the left, a tone with
# a tremolo on the right, so that every frame differs from the next.
sox -n -r 44100 -c 2 -b 16 "$work/source.wav" synth 3 sine 100-6000 sine 660 tremolo 3 60 gain -6

lame --quiet --noreplaygain -b 112 "$work/source.wav" l3-cbr-info.mp3           # an Info frame first
lame --quiet --noreplaygain -V 6 "$work/source.wav" l3-vbr-xing.mp3             # a Xing frame first
lame --quiet --noreplaygain -t -V 6 "$work/source.wav" l3-vbr-no-header.mp3     # no header frame
twolame --quiet -b 112 "$work/source.wav" l2-unpadded.mp2                       # the padding bit never set
twolame --quiet -v "$work/source.wav" l2-vbr.mp2                              # variable bit rate, no header
