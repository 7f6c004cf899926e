#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the source of a gapless fixture: N samples of two chirps (the
second channel's only with two channels) as a 16-bit WAVE file.

    source.py OUT.wav SAMPLES RATE CHANNELS

Standard library only. The tests compute the same signal to check alignment.
"""
import math
import struct
import sys
import wave


def sample(i, rate, channel):
    t = i / rate
    if channel == 0:
        return int(6000 * math.sin(2 * math.pi * (200 * t + 900 * t * t)))
    return int(5000 * math.sin(2 * math.pi * (300 * t + 600 * t * t) + 1))


def main():
    out, count, rate, channels = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    frames = bytearray()
    for i in range(count):
        for channel in range(channels):
            frames += struct.pack('<h', sample(i, rate, channel))
    with wave.open(out, 'wb') as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


main()
