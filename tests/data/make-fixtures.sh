#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes the encoder fixtures of this folder: short streams at the lower
# sampling rates (MPEG-2 and MPEG-2.5) and in free format, as common encoders
# write them. Run by hand only (never by the build, the tests or CI), from the
# source tree: tests/data/make-fixtures.sh. Debian 13: sox 14.4, LAME 3.100,
# twolame 0.4. LAME writes no Info tag frame here (-t). The decoded value counts that the tests expect are the frames
# in each file times the samples per frame.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 1.5 s of two different channels: a rising sweep on the left, a tone on the
# right; 0.8 s of the same for the largest free-format rate.
sox -n -r 44100 -c 2 -b 16 "$work/source.wav" synth 1.5 sine 150-5000 sine 440 gain -8
sox "$work/source.wav" "$work/short.wav" trim 0 0.8

l3() { # NAME, then LAME options
    name=$1
    shift
    lame --quiet -t --noreplaygain "$@" "$work/source.wav" "$name"
}
l3 l3-22050-stereo-cbr.mp3 -b 64 -m j --resample 22.05
l3 l3-22050-mono-vbr.mp3 -V 6 -m m --resample 22.05
l3 l3-24000-stereo-vbr.mp3 -V 4 -m j --resample 24
l3 l3-24000-mono-cbr.mp3 -b 32 -m m --resample 24
l3 l3-16000-stereo-cbr.mp3 -b 48 -m s --resample 16
l3 l3-16000-mono-vbr.mp3 -V 9 -m m --resample 16
l3 l3-11025-stereo-vbr.mp3 -V 7 -m j --resample 11.025
l3 l3-11025-mono-cbr.mp3 -b 16 -m m --resample 11.025
l3 l3-12000-stereo-cbr.mp3 -b 32 -m j --resample 12
l3 l3-12000-mono-vbr.mp3 -V 8 -m m --resample 12
l3 l3-8000-stereo-vbr.mp3 -V 9 -m j --resample 8
l3 l3-8000-mono-cbr.mp3 -b 8 -m m --resample 8
# Free format: bit rates no table holds.
l3 l3-free-44100-200k.mp3 --freeformat -b 200 -m j
l3 l3-free-22050-40k.mp3 --freeformat -b 40 -m j --resample 22.05
l3 l3-free-8000-20k.mp3 --freeformat -b 20 -m m --resample 8
lame --quiet -t --noreplaygain --freeformat -b 640 -m s "$work/short.wav" l3-free-44100-640k.mp3

l2() { # NAME, RATE, then twolame options
    name=$1
    rate=$2
    shift 2
    sox "$work/source.wav" -r "$rate" "$work/l2.wav"
    twolame --quiet "$@" "$work/l2.wav" "$name"
}
l2 l2-22050-stereo-cbr.mp2 22050 -b 96 -m j
l2 l2-22050-mono-vbr.mp2 22050 -v -m m
l2 l2-24000-stereo-vbr.mp2 24000 -v -m s
l2 l2-24000-mono-cbr.mp2 24000 -b 48 -m m
l2 l2-16000-stereo-cbr.mp2 16000 -b 64 -m s
l2 l2-16000-mono-vbr.mp2 16000 -v -m m
l2 l2-free-48000-400k.mp2 48000 --freeformat -b 400 -m s
l2 l2-free-24000-100k.mp2 24000 --freeformat -b 100 -m j
