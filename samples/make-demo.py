#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the demo tune as a 16-bit stereo WAVE file: six seconds of plucked
arpeggios over a bass line and a soft kick, 120 beats a minute, in C major
(C, A minor, F, G and back to C). Standard library only.

usage: make-demo.py OUT.wav
"""
import math
import random
import struct
import sys
import wave

RATE = 44100
BEAT = 0.5  # seconds
CHORDS = [  # root of the bass, then the arpeggio notes (MIDI numbers)
    (48, [60, 64, 67, 72]),  # C
    (45, [57, 60, 64, 69]),  # A minor
    (41, [53, 57, 60, 65]),  # F
    (43, [55, 59, 62, 67]),  # G
    (48, [60, 64, 67, 72]),  # C
    (48, [60, 64, 67, 72]),  # C, held out
]
SECONDS = len(CHORDS) * 2 * BEAT  # two beats per chord


def frequency(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def pluck(left, right, start, note, length, level, pan):
    """A plucked string: a few harmonics with a fast attack and an exponential decay."""
    f = frequency(note)
    begin = int(start * RATE)
    count = min(int(length * RATE), len(left) - begin)
    for i in range(count):
        t = i / RATE
        envelope = min(1.0, t * 200.0) * math.exp(-t * 4.0)
        value = sum(math.sin(2 * math.pi * f * h * t) * 0.6 ** h for h in range(1, 5))
        sample = value * envelope * level
        left[begin + i] += sample * (1.0 - pan)
        right[begin + i] += sample * pan


def kick(left, right, start, level):
    begin = int(start * RATE)
    count = min(int(0.15 * RATE), len(left) - begin)
    phase = 0.0
    for i in range(count):
        t = i / RATE
        phase += 2 * math.pi * (45.0 + 90.0 * math.exp(-t * 35.0)) / RATE
        sample = math.sin(phase) * math.exp(-t * 22.0) * level
        left[begin + i] += sample
        right[begin + i] += sample


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    total = int(SECONDS * RATE)
    left = [0.0] * total
    right = [0.0] * total
    random.seed(1991)
    for index, (bass, notes) in enumerate(CHORDS):
        bar = index * 2 * BEAT
        last = index == len(CHORDS) - 1
        for beat in range(2):
            kick(left, right, bar + beat * BEAT, 0.45)
            pluck(left, right, bar + beat * BEAT, bass, 1.0, 0.35, 0.5)
        if last:
            for voice, note in enumerate(notes):
                pluck(left, right, bar + voice * 0.03, note, 1.0, 0.16, 0.2 + 0.2 * voice)
            continue
        for step in range(4):  # eighth notes up the chord
            note = notes[step]
            pan = 0.25 if step % 2 == 0 else 0.75
            pluck(left, right, bar + step * BEAT / 2, note, 0.9, 0.18 + random.uniform(-0.02, 0.02), pan)
    peak = max(max(abs(v) for v in left), max(abs(v) for v in right))
    fade = int(0.3 * RATE)
    frames = bytearray()
    for i in range(total):
        gain = 0.89 / peak * min(1.0, (total - i) / fade)
        frames += struct.pack("<hh", int(left[i] * gain * 32767), int(right[i] * gain * 32767))
    with wave.open(sys.argv[1], "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
