"""Figures, plots and the Markdown text of the quality report."""
import os

import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import analysis  # noqa: E402
import signals  # noqa: E402

DOP_DSD_RATE = 5644800  # every output leaves as DSD128 inside DoP


def first_order_noise_db(rate=DOP_DSD_RATE, band=analysis.BAND[1]):
    """In-band noise of an ideal first-order one-bit modulator (levels +-1, white
    quantisation error), relative to a sine of amplitude 1: the textbook
    (D^2/12)(pi^2/3)(2B/fs)^3 with D = 2."""
    p = (4.0 / 12.0) * (np.pi ** 2 / 3.0) * (2.0 * band / rate) ** 3
    return analysis.db(p / 0.5)


def labels(runs):
    seen = []
    for r in runs:
        if r.label not in seen:
            seen.append(r.label)
    return seen


def pretty(label):
    return label.replace("_", " ")


def collect(runs, spectra, tone, volume, top_tone, first_image):
    out = {}
    for label in labels(runs):
        run0 = next(r for r in runs if r.label == label)
        res = {"rate": run0.rate, "dsd": run0.is_dsd}
        s = spectra
        loud = analysis.tone_figures(s[f"{label}_sine_loud"], tone)
        quiet = analysis.tone_figures(s[f"{label}_sine_quiet"], tone)
        res["loud"], res["quiet"] = loud, quiet
        res["silence"] = analysis.silence_figures(s[f"{label}_silence"])
        res["quiet_spur"] = analysis.strongest_spur(s[f"{label}_sine_quiet"], tone)
        resp = analysis.response(s[f"{label}_multitone"], signals.multitone_frequencies(), tone)
        res["response"] = resp
        res["response_min"], res["response_max"] = float(resp.min()), float(resp.max())
        vol = analysis.tone_figures(s[f"{label}_sine_loud_vol{-volume}"], tone)
        res["volume"] = {"gain": vol["level"] - loud["level"], "snr": vol["snr"], "thdn": vol["thdn"]}
        if not run0.is_dsd:
            t = top_tone(run0.rate)
            measured = s[f"{label}_top_tone"]
            at = first_image(run0.rate, t)
            spur_db, spur_hz = analysis.strongest_spur(measured, t, 20000.0, 100000.0)
            alias_db, alias_hz = analysis.strongest_spur(measured, t)
            res["image"] = {"tone": t, "at": at, "rejection": analysis.below_tone(measured, t, at),
                            "spur": measured.tone_db(t) - spur_db, "spur_hz": spur_hz,
                            "alias": measured.tone_db(t) - alias_db, "alias_hz": alias_hz,
                            "tone_level": measured.tone_db(t) - loud["level"]}
            name = f"{label}_ultrasonic"
            if name in s:
                us = s[name]
                alias_db, alias_hz = analysis.strongest_spur(us, 30000.0)
                res["ultrasonic"] = {"direct": loud["level"] - us.tone_db(30000.0),
                                     "alias": loud["level"] - alias_db, "alias_hz": alias_hz}
        out[label] = res
    return out


def _floor_note(dsd, floors):
    notes = []
    for lab, r in dsd.items():
        f = floors.get(lab)
        if f is None:
            continue
        how = "well above" if f["snr"] > r["loud"]["snr"] + 10.0 else "close to"
        notes.append(f"the {lab} reference alone reaches {_fmt(f['snr'])} dB, {how} the "
                     f"engine's {_fmt(r['loud']['snr'])} dB")
    return ("Through the decoder " + "; ".join(notes) + ".") if notes else ""


def _silence(si):
    if si["noise"] < -200.0:
        return "none (exactly 0 in the band)"
    return f"{_fmt(si['noise'])} dB, strongest bin {_fmt(si['idle_tone_db'])} dB at {si['idle_tone_hz']:.0f} Hz"


def _fmt(v, digits=1):
    return f"{v:.{digits}f}"


def plot_spectra(path, runs, spectra, suffix, title, xmax=analysis.DECODE_RATE / 2, marks=None):
    names = [lab for lab in labels(runs) if f"{lab}_{suffix}" in spectra]
    fig, axes = plt.subplots(len(names), 1, figsize=(9, 2.2 * len(names)), sharex=True)
    axes = np.atleast_1d(axes)
    for ax, lab in zip(axes, names):
        measured = spectra[f"{lab}_{suffix}"]
        keep = (measured.freq >= 10) & (measured.freq <= xmax)
        ax.semilogx(measured.freq[keep], measured.db_per_bin()[keep], lw=0.5)
        ax.axvspan(analysis.BAND[0], analysis.BAND[1], color="0.92", zorder=0)
        if marks and lab in marks:
            for f in marks[lab]:
                ax.axvline(f, color="r", lw=0.6, ls="--")
        ax.set_ylim(-200, 0)
        ax.set_ylabel("dB / 0.5 Hz bin")
        ax.set_title(pretty(lab), fontsize=9, loc="left")
        ax.grid(True, which="both", lw=0.3)
    axes[-1].set_xlabel("Hz")
    fig.suptitle(title, fontsize=10)
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def plot_response(path, runs, results):
    fig, ax = plt.subplots(figsize=(9, 4))
    f = signals.multitone_frequencies()
    for lab in labels(runs):
        ax.semilogx(f, results[lab]["response"], marker=".", lw=0.8, label=pretty(lab))
    ax.set_xlabel("Hz")
    ax.set_ylabel("dB re 1 kHz")
    ax.set_ylim(-6, 2)
    ax.grid(True, which="both", lw=0.3)
    ax.legend(fontsize=8)
    ax.set_title("Frequency response (multitone, 31 tones at -36 dBFS)", fontsize=10)
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def write(docs, runs, spectra, results, floors, tone, loud, quiet, volume, top_tone):
    plot_spectra(os.path.join(docs, "quality_sine.png"), runs, spectra, "sine_loud",
                 f"1 kHz at {loud:g} dBFS, decoded output (grey: the 20 Hz - 20 kHz band)")
    plot_spectra(os.path.join(docs, "quality_silence.png"), runs, spectra, "silence",
                 "Digital silence, decoded output", xmax=100000)
    marks = {lab: [r["image"]["at"]] for lab, r in results.items() if "image" in r}
    plot_spectra(os.path.join(docs, "quality_images.png"), runs, spectra, "top_tone",
                 "A tone at the top of the passband; red: where its first image would lie",
                 marks=marks)
    plot_spectra(os.path.join(docs, "quality_ultrasonic.png"), runs, spectra, "ultrasonic",
                 "A 30 kHz tone at -6 dBFS; red: 30 kHz", marks={lab: [30000.0] for lab in results})
    plot_response(os.path.join(docs, "quality_response.png"), runs, results)

    theory = first_order_noise_db()
    L = []
    L.append("# Audio quality\n")
    L.append("Generated by `tools/quality_report.py` (about half a minute); do not edit by hand.\n")
    L.append("## How it is measured\n")
    L.append(
        "Each test signal (3 s, stereo, the same on both channels) is played by the `sorel` "
        "command into its DSD file recorder (`sorel play -o out.dff --lead-in 0`), exactly as "
        "it would reach a DAC: oversampled by libfirtap, modulated, packed as DoP and unpacked "
        "again by the recorder into a DSD128 DSDIFF file. The recording is decoded by FFmpeg's "
        "DSD decoder, resampled by FFmpeg to 352.8 kHz 32-bit float, and measured here from "
        "the left channel: one Blackman-Harris-windowed FFT over two seconds (0.5 Hz bins) from "
        "0.6 s on. Figures in the audio band sum the bins from 20 Hz to 20 kHz, which is the "
        "measurement's 20 kHz filter.\n")
    L.append(
        f"PCM inputs are 32-bit float WAV files. DSD inputs are made by a second-order "
        f"sigma-delta modulator in the script (`tools/quality/reference_modulator.c`), "
        f"independent of the engine, at a modulation depth of {signals.DSD_DEPTH} times the "
        f"PCM amplitude, which is the depth at which the engine modulates a PCM sample: a "
        f"DSD input and a PCM input of the same dBFS arrive at the same level. Levels are in "
        f"dB relative to a full-scale sine as the decoder delivers it.\n")
    L.append("SNR excludes the fundamental and harmonics 2 to 10; THD+N includes everything "
             "in the band except the fundamental.\n")

    L.append("## Figures\n")
    L.append(f"| Input | Level of the {loud:g} dBFS tone | SNR {loud:g} dBFS | THD+N {loud:g} dBFS | "
             f"SNR {quiet:g} dBFS | THD+N {quiet:g} dBFS | "
             f"Strongest spur with the {quiet:g} dBFS tone (re full scale) | "
             f"Noise at silence | Response 20 Hz-20 kHz | At {volume} dB volume: gain, SNR |")
    L.append("|---|---|---|---|---|---|---|---|---|---|")
    for lab, r in results.items():
        lo, qu, si, vo = r["loud"], r["quiet"], r["silence"], r["volume"]
        sp_db, sp_hz = r["quiet_spur"]
        L.append(
            f"| {pretty(lab)} | {_fmt(lo['level'], 2)} dB | {_fmt(lo['snr'])} dB | "
            f"{_fmt(lo['thdn'])} dB | {_fmt(qu['snr'])} dB | {_fmt(qu['thdn'])} dB | "
            f"{_fmt(sp_db)} dB at {sp_hz:.0f} Hz | {_silence(si)} | "
            f"{_fmt(r['response_min'], 2)} to {r['response_max']:+.2f} dB | "
            f"{_fmt(vo['gain'], 2)} dB, {_fmt(vo['snr'])} dB |")
    L.append("")
    L.append("Filter paths (PCM inputs only; DSD inputs pass no filter):\n")
    L.append("| Input | Tone | Its level re 1 kHz | First image at | Content there, below the tone | "
             "Strongest component 20-100 kHz, below the tone | Strongest in-band component, below the tone |")
    L.append("|---|---|---|---|---|---|---|")
    for lab, r in results.items():
        if "image" not in r:
            continue
        im = r["image"]
        L.append(f"| {pretty(lab)} | {im['tone'] / 1000:g} kHz | {_fmt(im['tone_level'], 2)} dB | "
                 f"{im['at'] / 1000:g} kHz | at least {_fmt(im['rejection'])} dB | "
                 f"{_fmt(im['spur'])} dB at {im['spur_hz'] / 1000:.2f} kHz | "
                 f"{_fmt(im['alias'])} dB at {im['alias_hz'] / 1000:.2f} kHz |")
    L.append("")
    L.append("Ultrasonic input (a 30 kHz tone at -6 dBFS, which the filter must remove):\n")
    L.append("| Input | 30 kHz in the output, below a 1 kHz tone of the same level | "
             "Strongest product in the audio band, below that level |")
    L.append("|---|---|---|")
    for lab, r in results.items():
        if "ultrasonic" not in r:
            continue
        us = r["ultrasonic"]
        L.append(f"| {pretty(lab)} | {_fmt(us['direct'])} dB | "
                 f"{_fmt(us['alias'])} dB at {us['alias_hz'] / 1000:.2f} kHz |")
    L.append("")
    L.append("Measurement floor: the reference modulator's own file decoded directly, without "
             "the engine:\n")
    L.append("| Reference | SNR 1 kHz -6 dBFS | THD+N |")
    L.append("|---|---|---|")
    for lab, f in floors.items():
        L.append(f"| {lab} | {_fmt(f['snr'])} dB | {_fmt(f['thdn'])} dB |")
    L.append("")

    pcm = {lab: r for lab, r in results.items() if not r["dsd"]}
    dsd = {lab: r for lab, r in results.items() if r["dsd"]}
    by_rate = {r["rate"]: r for r in pcm.values()}
    lvl = lambda r: r["loud"]["level"]  # noqa: E731
    noise = lambda r: r["loud"]["level"] - r["loud"]["snr"]  # noqa: E731
    floor_min = min(f["snr"] for f in floors.values())
    L.append("## What limits each figure\n")
    if 44100 in by_rate and 48000 in by_rate:
        L.append(
            f"- **Level.** A PCM sample of 1.0 drives the modulator at 0.9 of its range, so "
            f"a {loud:g} dBFS tone arrives at {_fmt(lvl(by_rate[48000]), 2)} dB. The 44.1 kHz "
            f"filter path has a gain of 0.9 of its own, so 44.1 kHz material plays "
            f"{_fmt(lvl(by_rate[48000]) - lvl(by_rate[44100]), 2)} dB quieter than every other "
            f"rate ({_fmt(lvl(by_rate[44100]), 2)} dB).")
    L.append(
        f"- **Noise at {loud:g} dBFS: the engine's first-order modulator.** Every output "
        f"leaves as a one-bit stream at 5.6448 MHz from a first-order sigma-delta loop. Its "
        f"noise rises by 20 dB a decade; in the audio band the textbook estimate for white "
        f"quantisation error is {_fmt(theory)} dB re full scale, and the best measured noise "
        f"(PCM 44.1 kHz, whose filter path adds nothing) is "
        f"{_fmt(noise(by_rate[44100]) if 44100 in by_rate else float('nan'))} dB. The measuring "
        f"chain alone reaches {_fmt(floor_min)} dB SNR or better with the reference "
        f"modulator's files, so the decoder does not hold the engine's figures down. Only a "
        f"higher-order modulator would lower this floor.")
    L.append(
        f"- **Noise at {quiet:g} dBFS: idle tones of the same loop.** Without dither a "
        f"first-order loop driven by a small signal falls into repeating bit patterns whose "
        f"tones lie inside the audio band (the strongest column: about "
        f"{_fmt(max(r['quiet_spur'][0] for r in results.values()))} dB re full scale). The "
        f"noise with a quiet tone is therefore higher than with a loud one, and the "
        f"{quiet:g} dBFS tone lies below it (negative SNR).")
    L.append(
        "- **Silence.** With an input of exactly zero the loop settles into its plain "
        "alternation, a tone at half the one-bit rate; nothing of it reaches the audio band.")
    if 48000 in by_rate:
        r48 = by_rate[48000]
        L.append(
            f"- **Noise and spurs at 48, 96 and 192 kHz: the hold of the any-rate filter "
            f"path.** Rates other than 44.1 kHz are held on the 352.8 kHz output grid: at "
            f"48 kHz an input frame lasts 7 or 8 output frames (3 or 4 at 96 kHz, 1 or 2 at "
            f"192 kHz) in a pattern that repeats 2400 times a second. Every input component f "
            f"leaves copies at f plus and minus multiples of 2400 Hz, the stronger the higher "
            f"f is, and the copies that land in the audio band pass the filter untouched. "
            f"This is why the 48 kHz input has the lowest SNR "
            f"({_fmt(r48['loud']['snr'])} dB: spurs at sums and differences of the tone, its harmonics "
            f"and multiples of 2.4 kHz) "
            f"and why a tone near the top of the band brings in-band products (the last "
            f"column of the filter table).")
    us_rows = [(lab, r["ultrasonic"]) for lab, r in pcm.items() if "ultrasonic" in r]
    if us_rows:
        worst = min(us_rows, key=lambda x: x[1]["alias"])
        L.append(
            f"- **Ultrasonic content is aliased into the band by the same hold.** The "
            f"filter removes a 30 kHz tone itself (the table above), but its copies at "
            f"30 kHz minus multiples of 2.4 kHz are audible: {pretty(worst[0])} input gives a "
            f"component at {worst[1]['alias_hz'] / 1000:.2f} kHz only "
            f"{_fmt(worst[1]['alias'])} dB below a tone of the input's level. High-rate "
            f"material with ultrasonic content (noise shaping of 96 and 192 kHz recordings) "
            f"is affected. A polyphase interpolator with fractional phases in place of the "
            f"hold would remove this; the hold is how the filter library is built.")
    if 48000 in by_rate:
        L.append(
            f"- **Frequency response: the filter, and the hold's droop.** The 44.1 kHz "
            f"table compensates the droop of its eight-frame hold and is flat within "
            f"{_fmt(max(abs(by_rate[44100]['response_min']), abs(by_rate[44100]['response_max'])), 2)} dB "
            f"to 20 kHz. The any-rate table is flat to 19 kHz and about -3 dB at 20 kHz, and "
            f"it does not compensate the hold, whose droop is largest at the lowest rate: "
            f"48 kHz falls to {_fmt(r48['response_min'], 2)} dB at 20 kHz, 96 and 192 kHz to "
            f"{_fmt(by_rate.get(96000, r48)['response_min'], 2)} and "
            f"{_fmt(by_rate.get(192000, r48)['response_min'], 2)} dB. DSD inputs pass no "
            f"filter.")
    L.append(
        "- **Images: the filter, bounded by the modulator's noise.** Images of a tone at "
        "the input rate minus the tone were looked for where they would lie; the figure is "
        "how far below the tone the content there is, a bound on the image (the "
        "first-order loop's noise above 20 kHz is high, and its strongest lines are the "
        "20-100 kHz column).")
    if dsd:
        d = list(dsd.values())
        L.append(
            f"- **DSD inputs: the re-modulation.** DSD is re-modulated by the same "
            f"first-order loop at 5.6448 MHz (DSD64 at twice its rate), which cancels "
            f"alternating bit pairs and re-quantises the rest; its harmonics make THD+N "
            f"worse than SNR ({_fmt(min(x['loud']['thdn'] for x in d))} to "
            f"{_fmt(max(x['loud']['thdn'] for x in d))} dB). {_floor_note(dsd, floors)}")
    L.append(
        f"- **Volume.** {volume} dB is {-volume} steps of about 1.0034 dB applied in the "
        f"modulator: the signal falls by that much and the modulator's noise stays, so the "
        f"SNR falls by about the same amount.")
    L.append(
        "- **The decoder.** FFmpeg's DSD decoder filters the one-bit stream with a short "
        "FIR before it decimates; the out-of-band noise it lets through is aliased into its "
        "output. Its floor is the reference table above.")
    L.append("")
    L.append("## Plots\n")
    L.append("![1 kHz spectra](quality_sine.png)\n")
    L.append("![Frequency response](quality_response.png)\n")
    L.append("![Silence](quality_silence.png)\n")
    L.append("![Images](quality_images.png)\n")
    L.append("![Ultrasonic input](quality_ultrasonic.png)\n")
    with open(os.path.join(docs, "quality.md"), "w") as f:
        f.write("\n".join(L) + "\n")
