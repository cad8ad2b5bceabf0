"""Test signals of the quality report, as PCM files and as DSD files.

Levels are in dBFS of PCM full scale (a sine of amplitude 1.0 is 0 dBFS).  The engine
drives its modulator at 0.9 of its range for a PCM sample of 1.0, so the DSD inputs
carry a signal of amplitude A at a modulation depth of 0.9 A: the same level as a PCM
input of amplitude A.
"""
import numpy as np
from scipy.io import wavfile

import dsd_files

DURATION = 3.0          # seconds of every test signal
DSD_DEPTH = 0.9         # modulation depth of a PCM full-scale sample
MULTITONE_COUNT = 31    # tones from 20 Hz to 20 kHz
MULTITONE_LEVEL = -36.0  # dBFS of each tone (the sum stays below -6 dBFS peak)


def amplitude(dbfs):
    return 10.0 ** (dbfs / 20.0)


def multitone_frequencies():
    """Log-spaced whole-hertz frequencies, so that the analysis window holds whole periods."""
    f = np.unique(np.round(np.geomspace(20.0, 20000.0, MULTITONE_COUNT)))
    return f.astype(np.float64)


def _phases(count):
    # Fixed pseudo-random phases keep the crest factor of the sum low.
    return np.random.default_rng(7).uniform(0.0, 2.0 * np.pi, count)


class Signal:
    """A named signal: tones (frequency, dBFS) or silence."""

    def __init__(self, name, tones):
        self.name = name
        self.tones = tones

    def samples(self, rate, start, count):
        t = (start + np.arange(count)) / float(rate)
        x = np.zeros(count)
        phases = _phases(len(self.tones))
        for (f, dbfs), ph in zip(self.tones, phases if len(self.tones) > 1 else [0.0]):
            x += amplitude(dbfs) * np.sin(2.0 * np.pi * f * t + ph)
        return x


def sine(name, frequency, dbfs):
    return Signal(name, [(frequency, dbfs)])


def silence():
    return Signal("silence", [])


def multitone():
    return Signal("multitone", [(f, MULTITONE_LEVEL) for f in multitone_frequencies()])


def write_pcm(path, signal, rate):
    """A stereo 32-bit float WAV file, the same signal on both channels."""
    x = signal.samples(rate, 0, int(DURATION * rate)).astype(np.float32)
    wavfile.write(path, rate, np.column_stack([x, x]))


def write_dsd(path, signal, rate):
    """A stereo DSDIFF file made by the reference modulator, the same bits on both channels."""
    total = int(DURATION * rate)
    total -= total % 8
    x = np.empty(total)
    step = 1 << 20  # synthesised in pieces to bound the temporary arrays
    for start in range(0, total, step):
        n = min(step, total - start)
        x[start:start + n] = DSD_DEPTH * signal.samples(rate, start, n)
    bits = dsd_files.modulate(x)
    dsd_files.write_dsdiff(path, rate, bits, bits)
