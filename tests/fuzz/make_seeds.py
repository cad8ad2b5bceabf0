#!/usr/bin/env python3
"""Writes the seed corpora of the fuzzers into tests/fuzz/corpus/<target>/.

Each seed is a tiny valid file (a few frames of sound) or a short play request, so
that the fuzzers start from inputs that reach deep into the readers.  The FFmpeg
seeds are made with the ffmpeg tool; everything else is built here byte by byte.
Names carry no .dff or .dsf ending, which the repository ignores.  Run again only
when a format's seeds need to change; the output is committed.
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def chunk_le(ident, payload):
    pad = b"\0" if len(payload) % 2 else b""
    return ident + struct.pack("<I", len(payload)) + payload + pad


def wav_fmt(tag, channels, rate, bits, extensible=False):
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 0xFFFE if extensible else tag, channels, rate,
                      rate * block, block, bits)
    if extensible:
        fmt += struct.pack("<HHI", 22, bits, 3) + struct.pack("<H", tag) + \
            b"\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71"
    return fmt


def riff(fmt, data, extra=b""):
    body = b"WAVE" + extra + chunk_le(b"fmt ", fmt) + chunk_le(b"data", data)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def rf64(fmt, data, frames):
    ds64 = struct.pack("<QQQI", 0, len(data), frames, 0)
    body = b"WAVE" + chunk_le(b"ds64", ds64) + chunk_le(b"fmt ", fmt) + \
        b"data" + struct.pack("<I", 0xFFFFFFFF) + data
    return b"RF64" + struct.pack("<I", 0xFFFFFFFF) + body


def wav_seeds():
    put("wav_reader", "s16_stereo.wav", riff(wav_fmt(1, 2, 44100, 16), bytes(range(32))))
    put("wav_reader", "s24_mono_odd_chunk.wav",
        riff(wav_fmt(1, 1, 48000, 24), bytes(range(30)), extra=chunk_le(b"LIST", b"abc")))
    put("wav_reader", "f32_extensible.wav",
        riff(wav_fmt(3, 2, 96000, 32, extensible=True), bytes(64)))
    put("wav_reader", "s32_rf64.wav", rf64(wav_fmt(1, 2, 192000, 32), bytes(32), 4))


def be_chunk(ident, payload):
    pad = b"\0" if len(payload) % 2 else b""
    return ident + struct.pack(">Q", len(payload)) + payload + pad


def dsdiff(rate, channels, sound):
    chnl = struct.pack(">H", len(channels)) + b"".join(channels)
    cmpr = b"DSD " + bytes([14]) + b"not compressed" + b"\0"
    prop = b"SND " + be_chunk(b"FS  ", struct.pack(">I", rate)) + \
        be_chunk(b"CHNL", chnl) + be_chunk(b"CMPR", cmpr)
    body = b"DSD " + be_chunk(b"FVER", b"\x01\x05\x00\x00") + be_chunk(b"PROP", prop) + \
        be_chunk(b"DSD ", sound)
    return b"FRM8" + struct.pack(">Q", len(body)) + body


def dsd_seeds():
    put("dsdiff_reader", "dsd64_stereo_dff", dsdiff(2822400, [b"SLFT", b"SRGT"], b"\x69" * 64))
    put("dsdiff_reader", "dsd128_5ch_dff",
        dsdiff(5644800, [b"SLFT", b"SRGT", b"C   ", b"LS  ", b"RS  "], b"\x96" * 80))

    def wsd(rate, channels, assignment, data):
        head = b"1bit" + bytes(4) + b"\x11" + bytes(3)
        data_start = 128
        head += struct.pack(">QII", data_start + len(data), 64, data_start) + bytes(4)
        head += struct.pack(">II", 0, rate) + bytes(4) + bytes([channels]) + bytes(3) + assignment
        return head.ljust(data_start, b"\0") + data

    put("wsd_reader", "dsd64_stereo.wsd", wsd(2822400, 2, bytes(4), b"\x69" * 64))
    put("wsd_reader", "dsd128_6ch.wsd", wsd(5644800, 6, b"\x7c\x00\x00\x00", b"\x96" * 96))

    def dsf(rate, channels, bits, block, per_channel):
        sound = b"".join(bytes([0x69 + c]) * block for c in range(channels))
        fmt = struct.pack("<IIIIIIQII", 1, 0, 2 if channels == 2 else 1, channels, rate, bits,
                          per_channel * 8, block, 0)
        data = b"data" + struct.pack("<Q", 12 + len(sound)) + sound
        fmt_chunk = b"fmt " + struct.pack("<Q", 12 + len(fmt)) + fmt
        total = 28 + len(fmt_chunk) + len(data)
        return b"DSD " + struct.pack("<QQQ", 28, total, 0) + fmt_chunk + data

    # Real files use 4096-byte blocks; small blocks keep the seeds tiny.
    put("dsf_reader", "dsd64_stereo_lsb_dsf", dsf(2822400, 2, 1, 16, 12))
    put("dsf_reader", "dsd128_mono_msb_dsf", dsf(5644800, 1, 8, 16, 16))


def ffmpeg(args, suffix, seconds=0.004):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "seed" + suffix)
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        f"sine=frequency=1000:sample_rate=44100:duration={seconds}", *args,
                        "-map_metadata", "-1", "-fflags", "+bitexact", out],
                       check=True)
        with open(out, "rb") as f:
            return f.read()


def without_flac_padding(data):
    """Drops the PADDING metadata blocks that the muxer reserves (8 KiB)."""
    assert data[:4] == b"fLaC"
    pos, blocks = 4, []
    while True:
        head = data[pos]
        length = int.from_bytes(data[pos + 1:pos + 4], "big")
        if head & 0x7F != 1:
            blocks.append(bytearray(data[pos:pos + 4 + length]))
        pos += 4 + length
        if head & 0x80:
            break
    for b in blocks:
        b[0] &= 0x7F
    blocks[-1][0] |= 0x80
    return b"fLaC" + b"".join(blocks) + data[pos:]


def open_track_seeds():
    # Every reader and the FFmpeg paths: PCM packets, decoded codecs, planar output.
    put("open_track", "s16.wav", riff(wav_fmt(1, 2, 44100, 16), bytes(range(64))))
    put("open_track", "u8.wav", ffmpeg(["-ac", "2", "-c:a", "pcm_u8"], ".wav"))
    put("open_track", "s24be.aiff", ffmpeg(["-ac", "2", "-c:a", "pcm_s24be"], ".aiff"))
    put("open_track", "flac_22050.flac",
        without_flac_padding(ffmpeg(["-ac", "1", "-ar", "22050"], ".flac", 0.02)))
    put("open_track", "mp2.mp2", ffmpeg(["-ac", "2", "-b:a", "64k"], ".mp2", 0.05))
    put("open_track", "dsd64_dff", dsdiff(2822400, [b"SLFT", b"SRGT"], b"\x69" * 64))


def play_request_seeds():
    # Elements separated by NUL; the first byte holds the start-paused bit.
    def request(*elements):
        return b"\0" + b"\0".join(e.encode() for e in elements)

    put("play_request", "all_options", request("-B", "512K", "-D", "file:x.dff", "0", "-w", "v",
                                              "-bit=24", "-L", "0", "a.wav", "b.flac"))
    put("play_request", "ring_sizes", request("-B", "4M", "-B", "512k", "-B", "12x", "t"))
    put("play_request", "unknown_option", request("-x", "-D"))
    put("play_request", "missing_value", request("-L"))


def main():
    wav_seeds()
    dsd_seeds()
    open_track_seeds()
    play_request_seeds()
    return 0


if __name__ == "__main__":
    sys.exit(main())
