# SPDX-License-Identifier: MIT
"""Decoding MPEG audio with libvelophon's decoder handles, through ctypes.

    import velophon
    with velophon.open("song.mp3") as decoder:
        print(decoder.sample_rate, decoder.channels, decoder.length)
        for block in decoder:          # numpy arrays of shape (frames, channels)
            ...
        everything = decoder.read_all()

Blocks are numpy arrays when numpy is installed (int16, int32 for 24-bit or
float32 as `dtype` says), else bytes of the same samples in the machine's
byte order, channels interleaved. The library is found through
VELOPHON_LIBRARY (a path), else as libvelophon.so.0 on the loader's path.
"""

import ctypes
import ctypes.util
import os

try:
    import numpy as _np
except ImportError:  # bytes then
    _np = None

__all__ = ["open", "open_memory", "Decoder", "VelophonError"]

OK = 0
ERR_OPEN = -1
ERR_NOT_MPEG = -2
ERR_NEED_MORE = -3
ERR_BAD_ARGUMENT = -4
ERR_NO_MEMORY = -5
ERR_CANNOT_SEEK = -8
ERR_RATE_CHANGED = -9

_CHANNELS = {"left": 0, "right": 1, "stereo": 2, "mix": 3}
# The read function, its C sample type and the numpy type of each dtype.
_TYPES = {
    "int16": ("velophon_read_s16", ctypes.c_int16, "int16"),
    "int24": ("velophon_read_s24", ctypes.c_int32, "int32"),
    "float32": ("velophon_read_f32", ctypes.c_float, "float32"),
}


class _Format(ctypes.Structure):
    _fields_ = [
        ("version", ctypes.c_int),
        ("layer", ctypes.c_int),
        ("sample_rate", ctypes.c_int),
        ("channels", ctypes.c_int),
        ("bit_rate", ctypes.c_int),
        ("length", ctypes.c_int64),
    ]


def _load():
    path = os.environ.get("VELOPHON_LIBRARY") or ctypes.util.find_library("velophon") or "libvelophon.so.0"
    lib = ctypes.CDLL(path)
    handle = ctypes.c_void_p
    error = ctypes.POINTER(ctypes.c_int)
    signatures = {
        "velophon_open_file": (handle, [ctypes.c_char_p, error]),
        "velophon_open_memory": (handle, [ctypes.c_void_p, ctypes.c_size_t, error]),
        "velophon_get_format": (ctypes.c_int, [handle, ctypes.POINTER(_Format)]),
        "velophon_set_channels": (ctypes.c_int, [handle, ctypes.c_int]),
        "velophon_set_half_rate": (ctypes.c_int, [handle, ctypes.c_int]),
        "velophon_set_gapless": (ctypes.c_int, [handle, ctypes.c_int]),
        "velophon_set_precise": (ctypes.c_int, [handle, ctypes.c_int]),
        "velophon_read_s16": (ctypes.c_long, [handle, ctypes.c_void_p, ctypes.c_size_t]),
        "velophon_read_s24": (ctypes.c_long, [handle, ctypes.c_void_p, ctypes.c_size_t]),
        "velophon_read_f32": (ctypes.c_long, [handle, ctypes.c_void_p, ctypes.c_size_t]),
        "velophon_seek": (ctypes.c_int, [handle, ctypes.c_int64]),
        "velophon_tell": (ctypes.c_int64, [handle]),
        "velophon_close": (None, [handle]),
        "velophon_strerror": (ctypes.c_char_p, [ctypes.c_int]),
    }
    for name, (result, arguments) in signatures.items():
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = arguments
    return lib


_lib = None


def _library():
    global _lib
    if _lib is None:
        _lib = _load()
    return _lib


class VelophonError(Exception):
    """A failure of the library; `code` is its VELOPHON_ERR_* value."""

    def __init__(self, code, context=""):
        self.code = code
        text = _library().velophon_strerror(code).decode()
        super().__init__(f"{context}: {text}" if context else text)


def _check(code, context=""):
    if code < 0:
        raise VelophonError(code, context)
    return code


class Decoder:
    """One stream being decoded. Settings apply before the first read."""

    def __init__(self, handle, dtype, keep=None):
        if dtype not in _TYPES:
            _library().velophon_close(handle)
            raise ValueError(f"dtype must be one of {', '.join(_TYPES)}")
        self._handle = handle
        self._keep = keep  # bytes of a memory stream live as long as the decoder
        self._read_name, self._ctype, self._numpy_type = _TYPES[dtype]
        self.dtype = dtype

    def _format(self):
        fmt = _Format()
        _check(_library().velophon_get_format(self._live(), ctypes.byref(fmt)), "format")
        return fmt

    def _live(self):
        if self._handle is None:
            raise ValueError("the decoder is closed")
        return self._handle

    @property
    def sample_rate(self):
        return self._format().sample_rate

    @property
    def channels(self):
        return self._format().channels

    @property
    def layer(self):
        return self._format().layer

    @property
    def version(self):
        return self._format().version

    @property
    def bit_rate(self):
        """kbit/s of the current frame (0 for free format)."""
        return self._format().bit_rate

    @property
    def length(self):
        """Sample frames that come out, None if unknown."""
        length = self._format().length
        return None if length < 0 else length

    def read(self, frames=4096):
        """Up to `frames` sample frames; an empty block at the end."""
        lib = _library()
        channels = self.channels
        buffer = (self._ctype * (frames * channels))()
        got = _check(getattr(lib, self._read_name)(self._live(), buffer, frames), "read")
        values = got * channels
        if _np is None:
            return bytes(memoryview(buffer).cast("B")[: values * ctypes.sizeof(self._ctype)])
        array = _np.frombuffer(buffer, dtype=self._numpy_type, count=values)
        return array.reshape(got, channels).copy()

    def __iter__(self):
        while True:
            block = self.read()
            if len(block) == 0:
                return
            yield block

    def read_all(self):
        """Every remaining sample frame as one block."""
        blocks = list(self)
        if _np is None:
            return b"".join(blocks)
        if not blocks:
            return _np.zeros((0, self.channels), dtype=self._numpy_type)
        return _np.concatenate(blocks)

    def seek(self, frame):
        """The next read begins exactly with sample frame `frame`."""
        _check(_library().velophon_seek(self._live(), frame), "seek")

    def tell(self):
        return _check(_library().velophon_tell(self._live()), "tell")

    def close(self):
        if self._handle is not None:
            _library().velophon_close(self._handle)
            self._handle = None
            self._keep = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        self.close()


def _configure(handle, channels, half_rate, gapless, precise):
    lib = _library()
    if channels not in _CHANNELS:
        lib.velophon_close(handle)
        raise ValueError(f"channels must be one of {', '.join(_CHANNELS)}")
    for code in (
        lib.velophon_set_channels(handle, _CHANNELS[channels]),
        lib.velophon_set_half_rate(handle, int(half_rate)),
        lib.velophon_set_gapless(handle, int(gapless)),
        lib.velophon_set_precise(handle, int(precise)),
    ):
        if code < 0:
            lib.velophon_close(handle)
            raise VelophonError(code, "settings")


def open(path, dtype="int16", channels="stereo", half_rate=False, gapless=True, precise=False):
    """A Decoder over the file at `path`.

    dtype: "int16", "int24" (in int32) or "float32"; precise: the
    full-accuracy float synthesis; gapless: exactly the encoded samples
    (the encoder's delay and padding trimmed); channels: "stereo", "left",
    "right" or "mix"; half_rate: half the sampling rate.
    """
    error = ctypes.c_int(0)
    handle = _library().velophon_open_file(os.fsencode(path), ctypes.byref(error))
    if not handle:
        raise VelophonError(error.value, str(path))
    _configure(handle, channels, half_rate, gapless, precise)
    return Decoder(handle, dtype)


def open_memory(data, dtype="int16", channels="stereo", half_rate=False, gapless=True, precise=False):
    """A Decoder over a stream held in `data` (bytes); as open() otherwise."""
    data = bytes(data)
    error = ctypes.c_int(0)
    handle = _library().velophon_open_memory(data, len(data), ctypes.byref(error))
    if not handle:
        raise VelophonError(error.value, "memory")
    _configure(handle, channels, half_rate, gapless, precise)
    return Decoder(handle, dtype, keep=data)
