"""DSD inputs for the quality report: the reference modulator and a DSDIFF writer."""
import ctypes
import os
import struct
import subprocess
import tempfile

import numpy as np

_HERE = os.path.dirname(os.path.abspath(__file__))
_lib = None


def _modulator():
    global _lib
    if _lib is None:
        out = os.path.join(tempfile.mkdtemp(prefix="sorel-quality-"), "modulator.so")
        subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", out,
                        os.path.join(_HERE, "reference_modulator.c")], check=True)
        _lib = ctypes.CDLL(out)
        _lib.modulate.argtypes = [ctypes.POINTER(ctypes.c_double), ctypes.c_size_t,
                                  ctypes.POINTER(ctypes.c_uint8)]
    return _lib


def modulate(x):
    """One-bit stream (bytes, MSB first) of the samples x at the one-bit rate."""
    x = np.ascontiguousarray(x, dtype=np.float64)
    n = len(x) - len(x) % 8
    out = np.zeros(n // 8, dtype=np.uint8)
    _modulator().modulate(x.ctypes.data_as(ctypes.POINTER(ctypes.c_double)), n,
                          out.ctypes.data_as(ctypes.POINTER(ctypes.c_uint8)))
    return out


def _chunk(ident, payload):
    pad = b"\0" if len(payload) % 2 else b""
    return ident + struct.pack(">Q", len(payload)) + payload + pad


def write_dsdiff(path, rate, left, right):
    """A stereo DSDIFF file from two one-bit streams of equal length."""
    sound = np.empty(2 * len(left), dtype=np.uint8)
    sound[0::2] = left
    sound[1::2] = right
    chnl = struct.pack(">H", 2) + b"SLFT" + b"SRGT"
    cmpr = b"DSD " + bytes([14]) + b"not compressed" + b"\0"
    prop = b"SND " + _chunk(b"FS  ", struct.pack(">I", rate)) + _chunk(b"CHNL", chnl) + \
        _chunk(b"CMPR", cmpr)
    body = b"DSD " + _chunk(b"FVER", b"\x01\x05\x00\x00") + _chunk(b"PROP", prop) + \
        _chunk(b"DSD ", sound.tobytes())
    with open(path, "wb") as f:
        f.write(b"FRM8" + struct.pack(">Q", len(body)) + body)
