#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes the fixtures of this folder: three-second system streams as a common
# multiplexer writes them, with the audio beside a video stream. Run by hand
# only (never by the build, the tests or CI), from the source tree:
# tests/data/system/make-fixtures.sh. Debian 13: sox 14.4, ffmpeg 7.1.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sox -n -r 44100 -c 2 -b 16 "$work/source.wav" synth 3 sine 100-6000 sine 660 tremolo 3 60 gain -6

# An MPEG-1 system stream: a tiny MPEG-1 video and Layer II audio.
ffmpeg -v error -y -f lavfi -i "color=c=gray:s=32x32:r=25:d=3" -i "$work/source.wav" \
    -c:v mpeg1video -b:v 20k -c:a mp2 -b:a 96k -f mpeg mpeg1-system-l2.mpg
# An MPEG-2 program stream with Layer III audio.
ffmpeg -v error -y -f lavfi -i "color=c=gray:s=32x32:r=25:d=3" -i "$work/source.wav" \
    -c:v mpeg2video -b:v 20k -c:a libmp3lame -b:a 64k -f vob mpeg2-program-l3.mpg
