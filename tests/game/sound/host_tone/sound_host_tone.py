#!/usr/bin/env python3
"""Plays a bank sound through the game sound manager and the sound host over a
level disc that xorriso makes, and checks what comes out: every log line of
the level's loading and the play, worked out here from the disc's own files
(sectors from isoinfo, bank heads placed one after the other from 0x30000),
with the sound-RAM addresses and the handle that the library's allocator
chose taken from the program; and the rendered second, whose pitch (numpy's
FFT) must be the sine of the bank's sample played three semitones up and
which must fall silent where the sample ends.

usage: sound_host_tone.py <tovik_sound_host_tone>"""

import os
import re
import struct
import subprocess
import sys
import tempfile

import numpy as np

RATE = 48000
SAMPLE_RATE = 44100     # a tone whose centre note is below 128 is recorded at 44.1 kHz
BASE_HERTZ = SAMPLE_RATE / 100.0  # the sample's sine: 100 samples a period
SEMITONES = 60 - 57     # the library's base note over the tone's centre
SAMPLE_FRAMES = 28 * 600


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def u32(data, at):
    return struct.unpack_from("<I", data, at)[0]


def hog_members(data):
    count, table, names, header = u32(data, 4), u32(data, 8), u32(data, 12), u32(data, 16)
    offsets = [u32(data, table + 4 * i) for i in range(count + 1)]
    member_names = data[names:header].split(b"\0")[:count]
    return header, [(n.decode(), offsets[i]) for i, n in enumerate(member_names)]


def lbas(iso):
    listing = subprocess.run(["isoinfo", "-l", "-i", iso], check=True, capture_output=True,
                             text=True).stdout
    found, directory = {}, ""
    for line in listing.splitlines():
        if line.startswith("Directory listing of /"):
            directory = line[len("Directory listing of /"):]
            continue
        m = re.match(r"^-.*\[\s*(\d+) \d+\]\s+(\S+);1", line)
        if m:
            found[directory + m.group(2)] = int(m.group(1))
    return found


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        root = os.path.join(work, "root")
        subprocess.run([program, "files", root], check=True)
        iso = os.path.join(work, "level.iso")
        subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-V", "TOVIKTEST", "-o", iso, root],
                       check=True, stderr=subprocess.DEVNULL)
        raw = os.path.join(work, "out.raw")
        run = subprocess.run([program, "play", iso, raw], capture_output=True, text=True)
        if run.returncode != 0:
            fail("the program failed: " + run.stderr)
        logged = [line[4:] for line in run.stdout.splitlines() if line.startswith("log ")]
        facts = [line.split()[1:] for line in run.stdout.splitlines() if line.startswith("fact ")]
        sectors = lbas(iso)

        def read(path):
            with open(os.path.join(root, path), "rb") as f:
                return f.read()

        samples = {f[1]: int(f[2]) for f in facts if f[0] == "samples"}
        buffers = next(int(f[1]) for f in facts if f[0] == "buffers")
        played = [f[1:] for f in facts if f[0] == "played"]
        if len(played) != 1:
            fail("one sound should play, the program reports %r" % played)
        slot, volume, pan, handle = played[0]

        expected = ["003a7370 stream buffers: 4 x 0xe000 at NLA 0x%x" % buffers]
        snd = read("GAMEDATA/TEST/SND.HOG")
        header, members = hog_members(snd)
        expected.append("003f96e0 GAMEDATA\\TEST\\SND.HOG: %d members at sector %d"
                        % (len(members), sectors["GAMEDATA/TEST/SND.HOG"]))
        offsets = dict(members)
        head = 0x30000
        for name in ("WEPS.BNK", "ENVIRON.BNK", "VOX.BNK", "SHELL.BNK"):
            at = header + offsets[name]
            head_size, body_size = u32(snd, at + 12), u32(snd, at + 20)
            expected.append("003a8260 bank %s -> head 0x%x, sound RAM 0x%x + 0x%x"
                            % (name, head, samples[name], body_size))
            head += (head_size + 15) // 16 * 16
        for path in ("GAMEDATA/TEST/SNDQSN.HOG", "ZMEDIA/SNDQSN.HOG", "ZMEDIA/MUSIC.HOG"):
            expected.append("003f96e0 %s: %d members at sector %d"
                            % (path.replace("/", "\\"), len(hog_members(read(path))[1]),
                               sectors[path]))
        expected.append("003a8070 play TONE (WEPS.BNK) volume %s pan %s slot %s -> handle 0x%x"
                        % (volume, pan, slot, int(handle)))
        if logged != expected:
            fail("log lines\n  got      %r\n  expected %r" % (logged, expected))

        pcm = np.fromfile(raw, dtype="<i2").reshape(-1, 2).astype(np.float64)
        if len(pcm) != RATE:
            fail("%d frames rendered, not %d" % (len(pcm), RATE))
        ratio = 2.0 ** (SEMITONES / 12.0)
        end = SAMPLE_FRAMES * RATE / (SAMPLE_RATE * ratio)
        window = pcm[1000:int(end) - 1000, 0]
        window = (window - window.mean()) * np.hanning(len(window))
        spectrum = np.abs(np.fft.rfft(window, 1 << 20))
        peak = np.argmax(spectrum) * RATE / float(1 << 20)
        want = BASE_HERTZ * ratio
        if abs(peak - want) > want * 0.002:
            fail("the tone is at %.2f Hz, its note plays at %.2f Hz" % (peak, want))
        loud = np.nonzero(np.abs(pcm[:, 0]) > 1000)[0]
        last = loud[-1] if len(loud) else -1
        if not end - 200 <= last <= end + 200:
            fail("the tone ends at frame %d, its sample at frame %.0f" % (last, end))
        if np.abs(pcm[int(end) + 2000:]).max() > 64:
            fail("sound after the sample's end")
        print("tone at %.2f Hz (note %.2f Hz), ended at frame %d of %.0f; %d log lines"
              % (peak, want, last, end, len(logged)))


if __name__ == "__main__":
    main()
