#!/usr/bin/env python3
"""Designs the two weight tables of libfirtap and writes them as C++ source.

Both tables are linear-phase low-pass filters that run at 352800 Hz, with an odd
number of symmetric taps, one trailing zero, and weights that sum to 1.

  any-rate table (1024 entries, 1023 taps): a Kaiser-windowed ideal low-pass.
      Flat within 0.001 dB to 19 kHz, about -3 dB at 20 kHz, at least 85 dB down
      from 22.05 kHz and 88 dB down from 23 kHz to 176.4 kHz.

  44.1 kHz table (8192 entries, 8191 taps): frequency-sampled and Kaiser-windowed.
      The 44.1 kHz path holds each input frame for 8 output frames, which is a box
      filter of 8 taps at 352.8 kHz (-3.1 dB at 20 kHz).  The desired response is
      the inverse of that droop up to the pass-band edge, a raised-cosine fall
      through the transition, and zero from the first image of the audio band
      (44.1 - 20 = 24.1 kHz) on.  The whole path (0.9 * table * box) is flat
      within +-0.05 dB from 20 Hz to 20 kHz and at least 120 dB down from
      24.1 kHz to 176.4 kHz.  The end taps are kept far below 1e-9, so that the
      entries the scatter form emits one ring revolution late do not matter.

Usage: design_tables.py [--check] [OUTPUT_DIR]
  Writes weights_44100.cpp and weights_any_rate.cpp into OUTPUT_DIR (default: the
  firtap/ folder of this repository) and prints the measured responses.  With
  --check it writes nothing and fails unless the committed files match.

Needs numpy and scipy (Debian: python3-numpy python3-scipy).
"""
import os
import sys

import numpy as np
from scipy import signal

FS = 352800.0
HOLD = 8          # output frames per input frame at 44100 Hz
HOLD_GAIN = 0.9   # gain of the 44.1 kHz path
GRID = 1 << 20    # frequency grid for measurement (about 0.34 Hz per bin)


def frequency_response(taps, gain=1.0):
    """Magnitude in dB on a uniform grid from 0 to FS/2."""
    spectrum = np.fft.rfft(taps, GRID)
    freqs = np.arange(len(spectrum)) * FS / GRID
    with np.errstate(divide="ignore"):
        db = 20 * np.log10(np.maximum(np.abs(spectrum) * gain, 1e-30))
    return freqs, db


def band(freqs, db, lo, hi):
    sel = (freqs >= lo) & (freqs <= hi)
    return db[sel]


def at(freqs, db, f):
    return float(np.interp(f, freqs, db))


def finish(taps, entries):
    """Scales to unit sum, rounds to single precision, appends the trailing zero."""
    taps = taps / taps.sum()
    # Keep the rounded taps exactly symmetric.
    taps = 0.5 * (taps + taps[::-1])
    table = np.zeros(entries, dtype=np.float32)
    table[: len(taps)] = taps.astype(np.float32)
    return table


def design_any_rate():
    taps = 1023
    cutoff = 20180.0
    beta = 10.5
    n = np.arange(taps) - (taps - 1) / 2
    ideal = 2 * cutoff / FS * np.sinc(2 * cutoff / FS * n)
    return finish(ideal * np.kaiser(taps, beta), 1024)


def hold_response(freqs):
    """Magnitude of the 8-frame hold (a box of 8 ones, normalised to 1 at 0 Hz)."""
    w = np.pi * freqs / FS
    out = np.ones_like(freqs)
    nz = w > 0
    out[nz] = np.abs(np.sin(HOLD * w[nz]) / (HOLD * np.sin(w[nz])))
    return out


def design_44100():
    taps = 8191
    pass_edge = 20400.0
    stop_edge = 23700.0
    beta = 14.0
    size = 1 << 18
    freqs = np.arange(size // 2 + 1) * FS / size
    desired = np.zeros_like(freqs)
    passband = freqs <= pass_edge
    desired[passband] = 1.0 / hold_response(freqs[passband])
    edge_gain = 1.0 / hold_response(np.array([pass_edge]))[0]
    trans = (freqs > pass_edge) & (freqs < stop_edge)
    x = (freqs[trans] - pass_edge) / (stop_edge - pass_edge)
    desired[trans] = edge_gain * 0.5 * (1 + np.cos(np.pi * x))
    # Zero-phase impulse response of the desired magnitude, centred and windowed.
    ideal = np.fft.irfft(desired, size)
    half = taps // 2
    centred = np.concatenate([ideal[-half:], ideal[: half + 1]])
    return finish(centred * np.kaiser(taps, beta), 8192)


def held_weights(table):
    """The 44.1 kHz table convolved with 8 ones and scaled by 0.9, as the library forms it."""
    n = len(table)
    held = np.zeros(n + HOLD, dtype=np.float32)
    for i in range(n + HOLD):
        s = np.float32(0)
        for k in range(max(0, i - HOLD + 1), min(i, n - 1) + 1):
            s = np.float32(s + table[k])
        held[i] = np.float32(s * np.float32(HOLD_GAIN))
    return held


def measure(any_rate, t44):
    ok = True

    def report(label, value, good):
        nonlocal ok
        ok = ok and good
        print(f"  {label:<46} {value:>12.6f}  {'ok' if good else 'FAIL'}")

    print("any-rate table (1024 entries)")
    f, db = frequency_response(any_rate[:1023].astype(np.float64))
    pb = band(f, db, 0, 19000)
    report("pass band 0-19 kHz, max |dB|", np.max(np.abs(pb)), np.max(np.abs(pb)) <= 0.001)
    report("at 20 kHz, dB", at(f, db, 20000), -3.6 <= at(f, db, 20000) <= -2.6)
    report("22.05-23 kHz, worst dB", np.max(band(f, db, 22050, 23000)), np.max(band(f, db, 22050, 23000)) <= -85)
    report("23-176.4 kHz, worst dB", np.max(band(f, db, 23000, FS / 2)), np.max(band(f, db, 23000, FS / 2)) <= -88)
    report("sum of weights", float(np.sum(any_rate, dtype=np.float64)), abs(np.sum(any_rate, dtype=np.float64) - 1) < 1e-6)
    report("centre weight (entry 511)", float(any_rate[511]), True)
    report("entry 0", float(any_rate[0]), True)

    print("44.1 kHz path (0.9 x table x 8-frame hold)")
    held = held_weights(t44)
    f, db = frequency_response(held.astype(np.float64) / HOLD)
    ref = 20 * np.log10(HOLD_GAIN)
    pb = band(f, db, 20, 20000) - ref
    report("pass band 20 Hz-20 kHz, max dB rel. 0.9", np.max(pb), np.max(pb) <= 0.05)
    report("pass band 20 Hz-20 kHz, min dB rel. 0.9", np.min(pb), np.min(pb) >= -0.05)
    sb = band(f, db, 24100, FS / 2) - ref
    report("24.1-176.4 kHz, worst dB rel. 0.9", np.max(sb), np.max(sb) <= -120)
    report("sum of table", float(np.sum(t44, dtype=np.float64)), abs(np.sum(t44, dtype=np.float64) - 1) < 1e-6)
    report("sum of HeldWeights", float(np.sum(held, dtype=np.float64)), abs(np.sum(held, dtype=np.float64) - 7.2) < 1e-5)
    report("HeldWeights entries 0-7, largest", float(np.max(np.abs(held[:8]))), np.max(np.abs(held[:8])) < 1e-9)
    report("centre weight (entry 4095)", float(t44[4095]), True)
    return ok


HEADER = """// Generated by tools/filter_design/design_tables.py; do not edit.
// {what}
#include "firtap/weight_tables.h"

namespace firtap {{

alignas(64) const float {name}[{count}] = {{
"""


def write_table(path, name, what, table):
    lines = [HEADER.format(what=what, name=name, count=len(table))]
    row = []
    for v in table:
        row.append(f"{float(v):.9e}f")
        if len(row) == 6:
            lines.append("    " + ", ".join(row) + ",\n")
            row = []
    if row:
        lines.append("    " + ", ".join(row) + ",\n")
    lines.append("};\n\n}  // namespace firtap\n")
    text = "".join(lines)
    return path, text


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = args[0] if args else os.path.join(here, "..", "..", "firtap")

    any_rate = design_any_rate()
    t44 = design_44100()
    ok = measure(any_rate, t44)
    if not ok:
        print("design does not meet its response", file=sys.stderr)
        return 1

    files = [
        write_table(os.path.join(out_dir, "weights_any_rate.cpp"), "kAnyRateWeights",
                    "Any-rate table: 1023 symmetric taps and a trailing zero, at 352800 Hz.", any_rate),
        write_table(os.path.join(out_dir, "weights_44100.cpp"), "k44100Weights",
                    "44.1 kHz table: 8191 symmetric taps and a trailing zero, at 352800 Hz,\n"
                    "// with the droop of the 8-frame hold compensated.", t44),
    ]
    for path, text in files:
        if check:
            with open(path) as f:
                if f.read() != text:
                    print(f"{path} differs from the design", file=sys.stderr)
                    return 1
        else:
            with open(path, "w") as f:
                f.write(text)
            print(f"wrote {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
