"""Spectral measurements of decoded recordings.

Every figure comes from one windowed FFT of a two-second stretch (0.5 Hz bins) taken
from the middle of a recording, well clear of the filter's start-up.  Band limits
(20 Hz to 20 kHz) are applied by summing the bins inside the band, which is the
brick-wall 20 kHz filter of the measurement.
"""
import subprocess

import numpy as np
from scipy import signal as sps
from scipy.io import wavfile

DECODE_RATE = 352800     # FFmpeg's DSD decoder output, resampled to this rate
ANALYSIS_START = 0.6     # seconds into the recording
ANALYSIS_LENGTH = 2.0    # seconds
BAND = (20.0, 20000.0)
LOBE_HZ = 2.5            # half-width of a tone's main lobe (4 bins of the window below)
HARMONICS = 10


def decode(dff_path, wav_path):
    """Decodes a DSDIFF recording with FFmpeg's DSD decoder to 32-bit float PCM."""
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", dff_path,
                    "-ar", str(DECODE_RATE), "-c:a", "pcm_f32le", wav_path], check=True)
    rate, data = wavfile.read(wav_path)
    assert rate == DECODE_RATE, rate
    return data[:, 0].astype(np.float64)


class Spectrum:
    """Power per 0.5 Hz bin, scaled so that a sine of amplitude 1.0 sums to 0 dB and the
    bins of noise sum to its power relative to that sine."""

    def __init__(self, x, rate=DECODE_RATE):
        start = int(ANALYSIS_START * rate)
        n = int(ANALYSIS_LENGTH * rate)
        seg = x[start:start + n]
        if len(seg) < n:
            raise ValueError("recording too short for the analysis window")
        w = sps.windows.blackmanharris(n)
        spectrum = np.fft.rfft(seg * w)
        # 2|X|^2/(N sum w^2) is the mean-square power per bin; a full-scale sine has 1/2.
        self.power = 2.0 * np.abs(spectrum) ** 2 / (n * np.sum(w ** 2)) / 0.5
        self.freq = np.fft.rfftfreq(n, 1.0 / rate)

    def band(self, lo=BAND[0], hi=BAND[1]):
        return (self.freq >= lo) & (self.freq <= hi)

    def near(self, f, width=LOBE_HZ):
        return np.abs(self.freq - f) <= width

    def tone_db(self, f):
        return db(np.sum(self.power[self.near(f)]))

    def db_per_bin(self):
        return 10.0 * np.log10(np.maximum(self.power, 1e-30))


def db(p):
    return 10.0 * np.log10(max(p, 1e-30))


def tone_figures(measured, f):
    """Level of the tone f, SNR (noise without harmonics) and THD+N in the audio band."""
    band = measured.band()
    fundamental = measured.near(f)
    harmonics = np.zeros_like(band)
    for k in range(2, HARMONICS + 1):
        harmonics |= measured.near(k * f)
    p_signal = np.sum(measured.power[fundamental])
    p_noise = np.sum(measured.power[band & ~fundamental & ~harmonics])
    p_thdn = np.sum(measured.power[band & ~fundamental])
    return {
        "level": db(p_signal),
        "snr": db(p_signal) - db(p_noise),
        "thdn": db(p_thdn) - db(p_signal),
    }


def silence_figures(measured):
    """Total noise in the audio band and the strongest single bin (an idle tone)."""
    band = measured.band()
    idx = np.argmax(np.where(band, measured.power, 0.0))
    return {
        "noise": db(np.sum(measured.power[band])),
        "idle_tone_db": db(measured.power[idx]),
        "idle_tone_hz": float(measured.freq[idx]),
    }


def response(measured, frequencies, reference=1000.0):
    """Level of each tone relative to the tone nearest the reference frequency."""
    levels = np.array([measured.tone_db(f) for f in frequencies])
    ref = levels[np.argmin(np.abs(np.asarray(frequencies) - reference))]
    return levels - ref


def strongest_spur(measured, tone, lo=BAND[0], hi=BAND[1]):
    """The strongest bin in [lo, hi] outside the tone and its harmonics: (dB, Hz)."""
    keep = measured.band(lo, hi) & ~measured.near(tone)
    for k in range(2, HARMONICS + 1):
        keep &= ~measured.near(k * tone)
    idx = np.argmax(np.where(keep, measured.power, 0.0))
    return db(measured.power[idx]), float(measured.freq[idx])


def below_tone(measured, tone, at):
    """How far the content around the frequency `at` lies below the tone."""
    return measured.tone_db(tone) - measured.tone_db(at)
