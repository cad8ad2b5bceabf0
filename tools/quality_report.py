#!/usr/bin/python3
"""The audio quality report: test signals played through the whole engine into its
DSD file recorder, decoded by an independent decoder (FFmpeg's DSD decoder) and
measured here.  Writes docs/quality.md and its plots.

    tools/quality_report.py [--sorel build/bin/sorel] [--docs docs] [--jobs 4]

Needs ffmpeg and python3-numpy, python3-scipy, python3-matplotlib (Debian).
"""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "quality"))

import numpy as np  # noqa: E402

import analysis  # noqa: E402
import report  # noqa: E402
import signals  # noqa: E402

PCM_RATES = [44100, 48000, 96000, 192000]
DSD_RATES = {2822400: "DSD64", 5644800: "DSD128"}
TONE = 1000.0
LOUD = -6.0
QUIET = -60.0
VOLUME = -20


def top_tone(rate):
    """A tone at the top of the passband of the filter path a rate takes."""
    return 15000.0 if rate == 44100 else 19000.0


def first_image(rate, tone):
    """Where the hold-and-filter would leave the first image of a tone."""
    return rate - tone


def input_signals(rate, is_dsd):
    s = [signals.sine("sine_loud", TONE, LOUD), signals.sine("sine_quiet", TONE, QUIET),
         signals.silence(), signals.multitone()]
    if not is_dsd:
        s.append(signals.sine("top_tone", top_tone(rate), LOUD))
        if rate >= 96000:
            s.append(signals.sine("ultrasonic", 30000.0, LOUD))
    return s


class Run:
    def __init__(self, label, rate, is_dsd, sig, volume=0):
        self.label, self.rate, self.is_dsd, self.signal, self.volume = label, rate, is_dsd, sig, volume
        self.name = f"{label}_{sig.name}" + (f"_vol{-volume}" if volume else "")


def source_path(work, run):
    ext = ".dff" if run.is_dsd else ".wav"
    return os.path.join(work, f"{run.label}_{run.signal.name}{ext}")


def play(sorel, work, run):
    """Plays the run's input into the recorder and returns the decoded left channel."""
    source = source_path(work, run)
    recorded = os.path.join(work, run.name + ".out.dff")
    cmd = [sorel, "play", "-o", recorded, "--lead-in", "0"]
    if run.volume:
        cmd += ["--volume", str(run.volume)]
    subprocess.run(cmd + [source], check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, timeout=300)
    return analysis.decode(recorded, os.path.join(work, run.name + ".dec.wav"))


def reference_floor(work, rate, label):
    """The reference modulator's own file through the decoder alone: what the
    measurement chain reaches without the engine."""
    path = os.path.join(work, f"reference_{label}.dff")
    signals.write_dsd(path, signals.sine("ref", TONE, LOUD), rate)
    x = analysis.decode(path, path + ".wav")
    return analysis.tone_figures(analysis.Spectrum(x), TONE)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--sorel", default=os.path.join(root, "build", "bin", "sorel"))
    ap.add_argument("--docs", default=os.path.join(root, "docs"))
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--keep", help="keep the audio files in this folder")
    args = ap.parse_args()
    if shutil.which("ffmpeg") is None:
        sys.exit("quality_report: ffmpeg is needed")
    if not os.access(args.sorel, os.X_OK):
        sys.exit(f"quality_report: no sorel command at {args.sorel} (build it first)")

    work = args.keep or tempfile.mkdtemp(prefix="sorel-quality-")
    os.makedirs(work, exist_ok=True)
    runs = []
    for rate in PCM_RATES:
        label = f"PCM {rate / 1000:g} kHz"
        for sig in input_signals(rate, False):
            runs.append(Run(label.replace(" ", "_"), rate, False, sig))
        runs.append(Run(label.replace(" ", "_"), rate, False, signals.sine("sine_loud", TONE, LOUD), VOLUME))
    for rate, label in DSD_RATES.items():
        for sig in input_signals(rate, True):
            runs.append(Run(label, rate, True, sig))
        runs.append(Run(label, rate, True, signals.sine("sine_loud", TONE, LOUD), VOLUME))

    # Input files are shared between runs of one input: make them before running in parallel.
    for run in runs:
        source = source_path(work, run)
        if not os.path.exists(source):
            (signals.write_dsd if run.is_dsd else signals.write_pcm)(source, run.signal, run.rate)

    spectra = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = {pool.submit(play, args.sorel, work, run): run for run in runs}
        for future in concurrent.futures.as_completed(futures):
            run = futures[future]
            spectra[run.name] = analysis.Spectrum(future.result())
            print(f"measured {run.name}", flush=True)

    floors = {label: reference_floor(work, rate, label) for rate, label in DSD_RATES.items()}
    results = report.collect(runs, spectra, TONE, VOLUME, top_tone, first_image)
    os.makedirs(args.docs, exist_ok=True)
    report.write(args.docs, runs, spectra, results, floors, TONE, LOUD, QUIET, VOLUME, top_tone)
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    print(f"wrote {os.path.join(args.docs, 'quality.md')}")


if __name__ == "__main__":
    main()
