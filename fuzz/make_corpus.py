#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpora of the fuzz targets.

corpus-decode/: the settings bytes of fuzzDecodePath, then a stream: the first
bytes of every conformance stream, a few small streams built here, and the
encoder fixtures at the lower sampling rates and in free format (tests/data/).
corpus-system/: the settings bytes of fuzzSystemLayer, then a file: the same
streams, and files with tags, Xing and VBRI frames and system streams.
corpus-handle/: the settings bytes of fuzzHandleApi, then a stream: a few short
streams of each layer, tagged and untagged, encoder fixtures with their
encoder tags, and two streams long enough that a feed runs dry mid-stream.
(Its runs start from the two other corpora too.)

    fuzz/make_corpus.py [CONFORMANCE_DIR]
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CONFORMANCE = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "shared", "conformance")
HEAD_BYTES = 6000  # a few frames of each layer, short enough for fast runs


def layer2_silent(frames, mono=False):
    # 128 kbit/s, 44.1 kHz, no CRC, all allocations zero: 417 bytes a frame.
    header = bytes([0xFF, 0xFD, 0x90, 0xC4 if mono else 0x04])
    return (header + bytes(413)) * frames


def layer1_silent(frames):
    # 32 kbit/s, 32 kHz, mono, all allocations zero: 48 bytes a frame.
    header = bytes([0xFF, 0xFF, 0x18, 0xC0])
    return (header + bytes(44)) * frames


def layer3_silent(frames, padding_pattern=b"\x00"):
    # 128 kbit/s, 44.1 kHz, joint stereo, zero side information: 417 bytes.
    header = bytes([0xFF, 0xFB, 0x90, 0x44])
    body = (padding_pattern * 413)[:413]
    return (header + body) * frames


def xing_frame(frames, size):
    frame = bytearray(layer3_silent(1))
    tag = b"Xing" + struct.pack(">II", 0x0F, frames) + struct.pack(">I", size)
    tag += bytes(range(0, 200, 2)) + struct.pack(">I", 60)
    frame[36:36 + len(tag)] = tag
    return bytes(frame)


def vbri_frame(frames, size):
    frame = bytearray(layer3_silent(1))
    entries = 10
    tag = b"VBRI" + struct.pack(">HHH", 1, 1105, 75) + struct.pack(">II", size, frames)
    tag += struct.pack(">HHHH", entries, 1, 2, max(1, frames // entries))
    tag += b"".join(struct.pack(">H", size // entries) for _ in range(entries))
    frame[36:36 + len(tag)] = tag
    return bytes(frame)


def id3v2(body_size, footer=False):
    flags = 0x10 if footer else 0
    size = bytes([(body_size >> 21) & 0x7F, (body_size >> 14) & 0x7F, (body_size >> 7) & 0x7F, body_size & 0x7F])
    head = b"ID3" + bytes([4, 0, flags]) + size
    tail = b"3DI" + bytes([4, 0, flags]) + size if footer else b""
    return head + b"TIT2" + bytes(body_size - 4) + tail


def id3v1():
    return b"TAG" + b"title".ljust(30, b"\0") + bytes(95)


def ape(with_header=True):
    items = struct.pack("<II", 5, 0) + b"Title\0" + b"hello"
    def block(is_header):
        flags = 0x80000000 | 0x20000000 if with_header else 0x80000000
        if is_header:
            flags |= 0x20000000
        else:
            flags &= ~0x20000000
        return b"APETAGEX" + struct.pack("<IIII", 2000, len(items) + 32, 1, flags) + bytes(8)
    return (block(True) if with_header else b"") + items + block(False)


def system_stream(audio, packet_payload=2000):
    pack = b"\x00\x00\x01\xBA" + bytes([0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x1B, 0x83])
    system_header = b"\x00\x00\x01\xBB" + struct.pack(">H", 9) + bytes([0x80, 0x1B, 0x83, 0x04, 0xE1, 0xFF,
                                                                        0xC0, 0xC0, 0x20])
    out = pack + system_header
    for start in range(0, len(audio), packet_payload):
        payload = audio[start:start + packet_payload]
        out += pack if start else b""
        out += b"\x00\x00\x01\xC0" + struct.pack(">H", len(payload) + 1) + b"\x0F" + payload
        # A padding packet between audio packets.
        out += b"\x00\x00\x01\xBE" + struct.pack(">H", 6) + b"\xFF" * 6
    return out + b"\x00\x00\x01\xB9"


def conformance_streams():
    streams = []
    for folder in ("reference", "robustness"):
        path = os.path.join(CONFORMANCE, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if name.endswith(".bit"):
                with open(os.path.join(path, name), "rb") as f:
                    streams.append((name[:-4], f.read(HEAD_BYTES)))
    return streams


def lower_rate_streams():
    # After the others, so that their settings bytes stay as they were.
    streams = []
    path = os.path.join(CONFORMANCE, "extended")
    if os.path.isdir(path):
        for name in sorted(os.listdir(path)):
            if name.endswith(".bit"):
                with open(os.path.join(path, name), "rb") as f:
                    streams.append(("extended-" + name[:-4], f.read(HEAD_BYTES)))
    data = os.path.join(HERE, "..", "tests", "data")
    for name in sorted(os.listdir(data)):
        if name.endswith((".mp2", ".mp3")):
            with open(os.path.join(data, name), "rb") as f:
                streams.append(("own-" + name.rsplit(".", 1)[0], f.read(HEAD_BYTES)))
    return streams


def handle_streams(own_streams, files):
    def head(path, size):
        full = os.path.join(CONFORMANCE, "reference", path)
        if not os.path.isfile(full):
            return None
        with open(full, "rb") as f:
            return f.read(size)

    def fixture(path):
        with open(os.path.join(HERE, "..", "tests", "data", path), "rb") as f:
            return f.read()

    streams = [(n, d) for n, d in own_streams + files if n != "own-one-header"]
    for name in ("l1-fl1.bit", "l2-fl10.bit", "l3-he_44khz.bit"):
        data = head(name, 3000)
        if data is not None:
            streams.append(("short-" + name[:-4], data))
            streams.append(("short-tagged-" + name[:-4], id3v2(100) + data + ape() + id3v1()))
    for name in ("l2-fl14.bit", "l3-compl.bit"):
        data = head(name, 40000)
        if data is not None:
            streams.append(("long-" + name[:-4], data))
    for path in ("gapless/44100-2-vbr-44100.mp3", "gapless/32000-1-cbr-10001.mp3", "l2-16000-mono-vbr.mp2",
                 "l3-free-22050-40k.mp3"):
        streams.append(("fixture-" + os.path.basename(path).rsplit(".", 1)[0], fixture(path)))
    return streams


def write(folder, name, data):
    os.makedirs(os.path.join(HERE, folder), exist_ok=True)
    with open(os.path.join(HERE, folder, name), "wb") as f:
        f.write(data)


def main():
    own_streams = [
        ("own-layer1-silent", layer1_silent(12)),
        ("own-layer2-silent", layer2_silent(6)),
        ("own-layer2-mono", layer2_silent(4, mono=True)),
        ("own-layer3-silent", layer3_silent(6)),
        ("own-layer3-ones", layer3_silent(4, b"\xFF\x5A\x00\x33")),
        ("own-empty", b""),
        ("own-one-header", bytes([0xFF, 0xFD, 0x90])),
    ]
    streams = conformance_streams() + own_streams
    # Settings of the decode target: selection and rate mode walk through
    # their choices; frames per buffer, echo, short reads and equaliser vary.
    lower = lower_rate_streams()
    for index, (name, data) in enumerate(streams + lower):
        s0 = (index & 7) | ((index >> 3) & 3) << 3 | (0x20 if index % 3 == 0 else 0) | \
             (0x40 if index % 4 == 1 else 0) | (0x80 if index % 5 == 2 else 0)
        s1 = (1 + index % 8) | ((index % 10) << 4)
        s2 = (index * 7) & 0xFF
        s3 = (index * 13) & 0xFF
        write("corpus-decode", name, bytes([s0, s1, s2, s3]) + data)

    audio = layer2_silent(10)
    files = [
        ("own-id3v2-audio-id3v1", id3v2(300) + audio + id3v1()),
        ("own-id3v2-footer-audio-ape", id3v2(64, footer=True) + audio + ape()),
        ("own-audio-ape-id3v1", audio + ape(with_header=False) + id3v1()),
        ("own-two-id3v2", id3v2(40) + id3v2(40) + audio),
        ("own-only-id3v2", id3v2(500)),
        ("own-xing", xing_frame(20, 20 * 417) + layer3_silent(20)),
        ("own-vbri", vbri_frame(20, 20 * 417) + layer3_silent(20)),
        ("own-system-stream", system_stream(audio)),
        ("own-system-stream-layer3", system_stream(layer3_silent(8), 700)),
        ("own-system-stream-no-audio", system_stream(b"")),
    ]
    for index, (name, data) in enumerate(streams + files + lower):
        s0 = (1 if index % 4 == 3 else 0) | ((index * 37) & 0x7F) << 1
        s1 = (index & 7) | ((index * 5) & 0x1F) << 3
        write("corpus-system", name, bytes([s0, s1]) + data)

    # Settings of the handle target: channels, half rate, gapless, precise,
    # read types and seeks walk through their choices.
    for index, (name, data) in enumerate(handle_streams(own_streams, files)):
        s0 = (index & 3) | (0x04 if index % 5 == 1 else 0) | (0x08 if index % 6 == 2 else 0) | \
             (0x10 if index % 4 == 3 else 0) | ((index // 2) & 3) << 5 | (0x80 if index % 3 == 0 else 0)
        s1 = (index * 3) & 15 | ((index * 5) & 15) << 4
        s2 = (index * 29) & 0xFF
        s3 = (index & 7) | ((index * 11) & 0x1F) << 3
        write("corpus-handle", name, bytes([s0, s1, s2, s3]) + data)


if __name__ == "__main__":
    main()
