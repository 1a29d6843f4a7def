#!/usr/bin/env python3
"""Writes the mod audio fixtures of the sound host tests as a C++ source: mod
folders and Info-ZIP archives (zip) holding WAV files that sox makes and Ogg
Vorbis files that oggenc makes, and what the host must make of them, worked
out here with numpy: each replacement converted to the sample's or the
stream's rate and channels with the mod's volume (linear interpolation, mono
as the mean of the channels, rounding half away from zero) and, for bank
samples, encoded to QR-ADPCM blocks by trying every filter and shift.

The Ogg files are decoded for the model by sox (libvorbis), so the stream
clips made from them agree with the host's own Vorbis decoder only to a few
steps of 16 bits; the WAV results agree exactly.

Blobs are named "<scenario>/<path inside the mods folder>" for the mods and
"model/<name>" for the expected results (ADPCM blocks, or little-endian
16-bit samples).

usage: make_mod_audio_fixtures.py <output.cpp>"""

import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

F32 = np.float32
COEF = [(0, 0), (60, 0), (115, -52), (98, -55), (122, -60)]

SHARED_RATE = 22050          # SHARED.BNK's samples: centre note 72
STREAM_RATE = 48000          # MUSIC.QSN and SPEECH.QSN
BANG_FRAMES = 28 * 100       # SHARED.BNK sample 0 (BANG and BOOM), one-shot
CLICK_FRAMES = 28 * 20       # SHARED.BNK sample 2 (CLICK), one-shot
SPEECH_FRAMES = 28 * 100     # SPEECH.QSN, one-shot


def run(command, cwd):
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def wav_floats(path):
    with wave.open(path, "rb") as w:
        assert w.getsampwidth() == 2
        frames = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
        return w.getframerate(), (frames.astype(F32) / F32(32768)).reshape(-1, w.getnchannels())


def ogg_floats(path, work):
    """libvorbis's decoding through sox, as 32-bit floats."""
    raw = os.path.join(work, "decoded.f32")
    info = subprocess.run(["soxi", "-r", path], check=True, capture_output=True, text=True)
    channels = subprocess.run(["soxi", "-c", path], check=True, capture_output=True, text=True)
    run(["sox", "-D", path, "-t", "f32", raw], work)
    data = np.fromfile(raw, dtype="<f4").astype(F32)
    return int(info.stdout), data.reshape(-1, int(channels.stdout))


def convert(src, rs, rt, ct, count, gain):
    """The clip conversion: channels mapped, resampled linearly, scaled and
    rounded to 16 bits; `count` frames, or the converted length when None."""
    n, cs = src.shape
    if ct == 1:
        acc = np.zeros(n, dtype=F32)
        for c in range(cs):
            acc = acc + src[:, c]
        mapped = (acc / F32(cs)).reshape(-1, 1)
    else:
        mapped = src[:, [min(i, cs - 1) for i in range(ct)]]
    e = n if rs == rt else (n * rt + rs // 2) // rs
    f = e if count is None else count
    out = np.zeros((f, ct), dtype=np.int64)
    m = min(e, f) if n else 0
    j = np.arange(m, dtype=np.float64)
    p = j if rs == rt else j * (rs / rt)
    i0 = np.minimum(n - 1, np.floor(p).astype(np.int64))
    i1 = np.minimum(n - 1, i0 + 1)
    fr = (p - i0).astype(F32).reshape(-1, 1)
    v = (F32(1) - fr) * mapped[i0] + fr * mapped[i1]
    s = ((v * F32(gain)) * F32(32768)).astype(np.float64)
    r = np.sign(s) * np.floor(np.abs(s) + 0.5)
    out[:m] = np.clip(r, -32768, 32767)
    return out.reshape(-1).astype(np.int16)


def encode_adpcm(pcm, looping):
    """QR-ADPCM blocks: every filter and shift tried on each 28 samples, the
    first pair with the least squared error kept, the history carried."""
    count = max(1, (len(pcm) + 27) // 28)
    x = np.zeros(count * 28, dtype=np.int64)
    x[:len(pcm)] = pcm
    pairs = [(f, s) for f in range(5) for s in range(13)]
    c0 = np.array([COEF[f][0] for f, _ in pairs], dtype=np.int64)
    c1 = np.array([COEF[f][1] for f, _ in pairs], dtype=np.int64)
    q = np.array([1 << (12 - s) for _, s in pairs], dtype=np.int64)
    half = q // 2
    out = bytearray(16 * count)
    s1 = s2 = 0
    for b in range(count):
        block = x[28 * b:28 * b + 28]
        h1 = np.full(len(pairs), s1, dtype=np.int64)
        h2 = np.full(len(pairs), s2, dtype=np.int64)
        error = np.zeros(len(pairs), dtype=np.int64)
        codes = np.zeros((28, len(pairs)), dtype=np.int64)
        for i in range(28):
            p = (h1 * c0 + h2 * c1 + 32) >> 6
            d = block[i] - p
            v = np.where(d < 0, -((-d + half) // q), (d + half) // q)
            v = np.clip(v, -8, 7)
            y = np.clip(p + v * q, -32768, 32767)
            error += (block[i] - y) ** 2
            codes[i] = v
            h2, h1 = h1, y
        best = int(np.argmin(error))  # the first of equal errors
        f, s = pairs[best]
        out[16 * b] = f << 4 | s
        for i in range(28):
            out[16 * b + 2 + i // 2] |= (int(codes[i, best]) & 15) << (4 * (i % 2))
        s1, s2 = int(h1[best]), int(h2[best])
        loop = 2 if looping else 0
        if b == count - 1:
            out[16 * b + 1] = loop | 1 | (4 if b == 0 else 0)
        elif b == 0:
            out[16 * b + 1] = loop | 4
        else:
            out[16 * b + 1] = loop
    return bytes(out)


def pcm_bytes(pcm):
    return pcm.astype("<i2").tobytes()


def make_sources(work):
    """The replacement files: sox tones, an oggenc music file and damaged
    copies."""
    sox = ["sox", "-D", "-n"]
    run(sox + ["-r", "44100", "-c", "2", "-b", "16", "bang.wav", "synth", "0.2",
               "sine", "300", "sine", "450", "vol", "0.5"], work)
    run(sox + ["-r", "32000", "-c", "1", "-b", "16", "loop.wav", "synth", "0.25",
               "sine", "500", "vol", "0.4"], work)
    run(sox + ["-r", "44100", "-c", "1", "-b", "16", "click.wav", "synth", "0.01",
               "square", "1000", "vol", "0.3"], work)
    run(sox + ["-r", "22050", "-c", "1", "-b", "16", "speech.wav", "synth", "0.1",
               "sine", "700", "vol", "0.5"], work)
    run(sox + ["-r", "44100", "-c", "2", "-b", "16", "theme.wav", "synth", "0.5",
               "sine", "220", "sine", "330", "vol", "0.6"], work)
    run(["oggenc", "-Q", "--serial", "75", "-q", "4", "-o", "theme.ogg", "theme.wav"], work)
    # Damaged: an Ogg whose identification header's bytes are overwritten
    # (the page no longer passes its checksum), and a WAV whose format code
    # says MPEG Layer 3.
    ogg = bytearray(read(os.path.join(work, "theme.ogg")))
    ogg[30:40] = b"\xff" * 10
    damaged_wav = bytearray(read(os.path.join(work, "speech.wav")))
    assert damaged_wav[12:16] == b"fmt "
    damaged_wav[20:22] = (0x55).to_bytes(2, "little")
    return {
        "bang.wav": read(os.path.join(work, "bang.wav")),
        "loop.wav": read(os.path.join(work, "loop.wav")),
        "click.wav": read(os.path.join(work, "click.wav")),
        "speech.wav": read(os.path.join(work, "speech.wav")),
        "theme.ogg": read(os.path.join(work, "theme.ogg")),
        "damaged.ogg": bytes(ogg),
        "damaged.wav": bytes(damaged_wav),
    }


def zip_mod(work, name, manifest, files, sources):
    """mods/<name>.zip made by Info-ZIP zip from a folder <name>."""
    root = os.path.join(work, "zip", name)
    os.makedirs(root)
    with open(os.path.join(root, "manifest.txt"), "w") as f:
        f.write(manifest)
    for path, source in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "wb") as f:
            f.write(sources[source])
    archive = os.path.join(work, "zip", name + ".zip")
    run(["zip", "-q", "-X", "-r", archive, name], os.path.join(work, "zip"))
    return read(archive)


def folder_mod(name, manifest, files, sources):
    blobs = {name + "/manifest.txt": manifest.encode()}
    for path, source in files.items():
        blobs[name + "/" + path] = sources[source]
    return blobs


SHARED = "sounds/GAMEDATA/TEST/ARMS.HOG/SHARED.BNK/"
SPEECH = "sounds/GAMEDATA/TEST/MODSTRM.HOG/SPEECH.QSN.wav"


def main():
    output = sys.argv[1]
    blobs = {}
    with tempfile.TemporaryDirectory() as work:
        src = make_sources(work)

        # Scenario "replace": a folder mod at 50% with loose files, and an
        # archive whose manifest names samples by sound name and by number,
        # the music stream, and a loose speech file.
        for path, data in folder_mod("DIRMOD", "name=DIRMOD\naudio_volume=50\n", {
                SHARED + "2.wav": "click.wav",
                SHARED + "3.wav": "click.wav",
                SHARED + "1234567.wav": "click.wav"}, src).items():
            blobs["replace/" + path] = data
        blobs["replace/ZIPMOD.zip"] = zip_mod(
            work, "ZIPMOD",
            "name=ZIPMOD\naudio_overrides=SHARED.BNK/BANG=audio/bang.wav, "
            "SHARED.BNK/LOOP=audio/loop.wav, WEPS.BNK/99=audio/click.wav, "
            "MUSIC.QSN=audio/theme.ogg\n",
            {"audio/bang.wav": "bang.wav", "audio/loop.wav": "loop.wav",
             "audio/click.wav": "click.wav", "audio/theme.ogg": "theme.ogg",
             SPEECH: "speech.wav"}, src)

        # Scenarios "volume50" and "volume400": sample 0 by number.
        for path, data in folder_mod("HALF", "name=HALF\naudio_volume=50\n",
                                     {SHARED + "0.wav": "bang.wav"}, src).items():
            blobs["volume50/" + path] = data
        blobs["volume400/LOUD.zip"] = zip_mod(
            work, "LOUD", "name=LOUD\naudio_volume=400\naudio_overrides=SHARED.BNK/0=bang.wav\n",
            {"bang.wav": "bang.wav"}, src)

        # Scenario "damaged": the damaged Ogg for a sample and the music, the
        # damaged WAV for the speech.
        blobs["damaged/BROKEN.zip"] = zip_mod(
            work, "BROKEN",
            "name=BROKEN\naudio_overrides=SHARED.BNK/LOOP=bad.ogg, MUSIC.QSN=bad.ogg\n",
            {"bad.ogg": "damaged.ogg", SPEECH: "damaged.wav"}, src)

        # The models.
        rate, bang = wav_floats(os.path.join(work, "bang.wav"))
        for gain, name in ((1.0, "bang100"), (0.5, "bang50"), (4.0, "bang400")):
            pcm = convert(bang, rate, SHARED_RATE, 1, BANG_FRAMES, gain)
            blobs["model/" + name + ".adpcm"] = encode_adpcm(pcm, False)
        rate, loop = wav_floats(os.path.join(work, "loop.wav"))
        blobs["model/loop.adpcm"] = encode_adpcm(convert(loop, rate, SHARED_RATE, 1, None, 1.0),
                                                 True)
        rate, click = wav_floats(os.path.join(work, "click.wav"))
        blobs["model/click50.adpcm"] = encode_adpcm(
            convert(click, rate, SHARED_RATE, 1, CLICK_FRAMES, 0.5), False)
        rate, speech = wav_floats(os.path.join(work, "speech.wav"))
        blobs["model/speech.pcm"] = pcm_bytes(
            convert(speech, rate, STREAM_RATE, 1, SPEECH_FRAMES, 1.0))
        rate, theme = ogg_floats(os.path.join(work, "theme.ogg"), work)
        blobs["model/theme.pcm"] = pcm_bytes(convert(theme, rate, STREAM_RATE, 1, None, 1.0))

    with open(output, "w") as out:
        out.write("// Generated by make_mod_audio_fixtures.py: do not edit.\n")
        out.write('#include "mod_audio_fixtures.h"\n\n')
        out.write("namespace tovik::mod_audio_fixtures {\nnamespace {\n")
        names = sorted(blobs)
        for i, name in enumerate(names):
            data = blobs[name]
            out.write("const std::uint8_t blob_%d[] = {" % i)
            for at in range(0, len(data), 24):
                out.write("\n    " + ", ".join(str(b) for b in data[at:at + 24]) + ",")
            out.write("\n};\n")
        out.write("}  // namespace\n\nconst Blob kBlobs[] = {\n")
        for i, name in enumerate(names):
            out.write('    {"%s", blob_%d, sizeof blob_%d},\n' % (name, i, i))
        out.write("};\nconst std::size_t kBlobCount = %d;\n\n" % len(names))
        out.write("}  // namespace tovik::mod_audio_fixtures\n")


if __name__ == "__main__":
    main()
