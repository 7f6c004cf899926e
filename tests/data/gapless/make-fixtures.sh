#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes the gapless fixtures: each stream is LAME 3.100 (Debian 12) encoding
# of N samples from source.py, named RATE-CHANNELS-MODE-N.mp3. Run by hand
# only (never by the build, the tests or CI):
#
#     apt-get install -y lame && tests/data/gapless/make-fixtures.sh
set -e
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# rate channels mode samples lame-options
while read -r rate channels mode samples options; do
    python3 "$here/source.py" "$work/source.wav" "$samples" "$rate" "$channels"
    # shellcheck disable=SC2086
    lame --quiet $options "$work/source.wav" "$here/$rate-$channels-$mode-$samples.mp3"
done <<LIST
44100 2 cbr 44100 -b 128
44100 2 vbr 44100 -V 4
44100 1 cbr 1 -b 64 -m m
44100 2 cbr 575 -b 128
44100 2 cbr 576 -b 128
44100 1 vbr 1152 -V 4 -m m
32000 1 cbr 10001 -b 48 -m m
48000 2 vbr 9999 -V 4
48000 2 cbr 1152 -b 160
LIST
