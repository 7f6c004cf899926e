# SPDX-License-Identifier: MIT
"""The Python module over the decoder handles: formats, blocks, seeks,
errors, with numpy and without it. Run by ctest: test_velophon.py SOURCE_DIR."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velophon  # noqa: E402

def decode(source, **settings):
    """Every sample of a file (or of bytes), the decoder closed after."""
    opener = velophon.open_memory if isinstance(source, bytes) else velophon.open
    with opener(source, **settings) as decoder:
        return decoder.read_all()


SOURCE_DIR = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
GAPLESS = os.path.join(SOURCE_DIR, "tests", "data", "gapless")
STEREO = os.path.join(GAPLESS, "44100-2-cbr-44100.mp3")  # 44100 stereo samples encoded
MONO = os.path.join(GAPLESS, "32000-1-cbr-10001.mp3")  # 10001 one-channel samples


class WithNumpy(unittest.TestCase):
    def setUp(self):
        if velophon._np is None:
            self.skipTest("numpy is not installed")
        self.np = velophon._np

    def test_a_file_gives_its_encoded_samples_as_arrays(self):
        with velophon.open(STEREO) as decoder:
            self.assertEqual((decoder.sample_rate, decoder.channels, decoder.layer), (44100, 2, 3))
            self.assertEqual(decoder.length, 44100)
            pcm = decoder.read_all()
            self.assertEqual(pcm.shape, (44100, 2))
            self.assertEqual(pcm.dtype, self.np.int16)
            self.assertEqual(decoder.tell(), 44100)
            self.assertGreater(int(abs(pcm.astype(int)).max()), 1000)
        self.assertEqual(decode(MONO).shape, (10001, 1))

    def test_float_and_24_bit_reads_scale_the_16_bit_values(self):
        fixed = decode(STEREO)
        floats = decode(STEREO, dtype="float32")
        wide = decode(STEREO, dtype="int24")
        self.assertEqual(floats.dtype, self.np.float32)
        self.assertTrue((floats * 32768 == fixed).all())
        self.assertTrue((wide == fixed.astype(self.np.int32) * 256).all())
        precise = decode(STEREO, dtype="float32", precise=True)
        self.assertLessEqual(float(abs(precise * 32768 - fixed).max()), 16)
        self.assertFalse((precise * 32768 == fixed).all())

    def test_memory_and_settings(self):
        with open(STEREO, "rb") as f:
            data = f.read()
        self.assertTrue((decode(data) == decode(STEREO)).all())
        self.assertEqual(decode(STEREO, channels="left").shape, (44100, 1))
        with velophon.open(STEREO, gapless=False) as untrimmed:
            self.assertEqual(len(untrimmed.read_all()), untrimmed.length)
            self.assertGreater(untrimmed.length, 44100)
        with velophon.open(STEREO, half_rate=True) as half:
            self.assertEqual(half.sample_rate, 22050)

    def test_a_seek_gives_the_continuous_decodes_samples(self):
        whole = decode(STEREO)
        with velophon.open(STEREO) as decoder:
            for frame in (30000, 5, 0, 44099):
                decoder.seek(frame)
                block = decoder.read(500)
                self.assertTrue((block == whole[frame : frame + 500]).all(), frame)
        with velophon.open(STEREO) as decoder:
            blocks = list(decoder)
        self.assertTrue(all(len(b) <= 4096 for b in blocks))
        self.assertTrue((self.np.concatenate(blocks) == whole).all())


class WithoutNumpy(unittest.TestCase):
    def test_blocks_are_bytes_of_the_same_samples(self):
        saved = velophon._np
        velophon._np = None
        try:
            raw = decode(STEREO)
            with velophon.open(STEREO, dtype="float32") as decoder:
                block = decoder.read(10)
        finally:
            velophon._np = saved
        self.assertIsInstance(raw, bytes)
        self.assertEqual(len(raw), 44100 * 2 * 2)
        self.assertEqual(len(block), 10 * 2 * 4)
        if saved is not None:
            self.assertEqual(raw, decode(STEREO).tobytes())


class Errors(unittest.TestCase):
    def test_failures_raise_with_their_code(self):
        cases = [
            (lambda: velophon.open("/nonexistent/velophon.mp3"), velophon.ERR_OPEN),
            (lambda: velophon.open(os.path.join(SOURCE_DIR, "README.md")), velophon.ERR_NOT_MPEG),
            (lambda: velophon.open_memory(b"\x5a" * 4000), velophon.ERR_NOT_MPEG),
        ]
        for call, code in cases:
            with self.assertRaises(velophon.VelophonError) as caught:
                call()
            self.assertEqual(caught.exception.code, code)
        with self.assertRaises(ValueError):
            velophon.open(STEREO, dtype="int8")
        with self.assertRaises(ValueError):
            velophon.open(STEREO, channels="both")
        decoder = velophon.open(STEREO)
        decoder.close()
        with self.assertRaises(ValueError):
            decoder.read()


if __name__ == "__main__":
    unittest.main()
