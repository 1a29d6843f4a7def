#!/usr/bin/env python3
"""Sound data fixtures written with struct alone, apart from the C++ readers:
QSN files, VPK files of 1 to 8 channels (a padded last chunk, the ring
boundary of 6 x 3584 frames), SBlk banks (name tables, shared and looping
samples) and one-byte mutants of them with the message each must raise.

Usage: sound_fixtures.py FILE, where FILE holds the output folder's path.
Writes NAME.bin per fixture and manifest.txt, one line per fixture:
  NAME KIND ok RATE CHANNELS LOOPS     (NAME.pcm: the samples, int16 LE)
  NAME bank ok                         (NAME.table: one line per sample)
  NAME KIND error MESSAGE
"""
import os
import random
import struct
import sys

COEF = [(0, 0), (60, 0), (115, -52), (98, -55), (122, -60)]


def decode_frame(frame, hist):
    """28 samples of a 16-byte frame; hist is [s1, s2], updated."""
    flt, sh = frame[0] >> 4, frame[0] & 15
    if frame[0] == 0xC0 and not any(frame[1:]):
        flt = sh = 0
    c0, c1 = COEF[flt]
    out = []
    for i in range(28):
        nib = (frame[2 + i // 2] >> (4 * (i % 2))) & 15
        d = (nib - 16 if nib >= 8 else nib) * 4096 >> sh
        y = max(-32768, min(32767, d + ((c0 * hist[0] + c1 * hist[1] + 32) >> 6)))
        hist[1], hist[0] = hist[0], y
        out.append(y)
    return out


def random_frame(rng, flags=0):
    return bytes([rng.randrange(5) << 4 | rng.randrange(13), flags]) + bytes(
        rng.randrange(256) for _ in range(14))


def qsn(frames, rate=22050, name=b"clip", version=3):
    head = b"QSNp" + struct.pack(">III", version, 0, len(frames) * 16)
    head += struct.pack(">I", rate) + bytes(12) + name[:16].ljust(16, b"\0")
    return head + b"".join(frames)


def vpk(channels, frames, chunk_size, rate=44100, data_offset=32, pad=0xEE):
    """frames[c] is the list of frames of channel c, all of one length."""
    data_size = len(frames[0]) * 16
    block = chunk_size // channels
    chunks = -(-data_size // block) if data_size else 0
    out = bytearray(b" KPV" + struct.pack("<5I", data_size, data_offset, chunk_size, rate,
                                          channels))
    out += bytes(data_offset - len(out))
    for k in range(chunks):
        for c in range(channels):
            part = b"".join(frames[c])[k * block:(k + 1) * block]
            out += part + bytes([pad]) * (block - len(part))
    return bytes(out)


def decode_channels(frames):
    pcm = []
    for ch in frames:
        hist = [0, 0]
        pcm.append([v for f in ch for v in decode_frame(f, hist)])
    return [pcm[c][n] for n in range(len(pcm[0])) for c in range(len(pcm))]


def name_table(bank_name, entries, list_at=64 + 24):
    """entries: (name, sound index); bucket = |n0 + n4 + n8 + n12| % 32 (signed bytes)."""
    def bucket(n):
        b = n.ljust(16, b"\0")
        sb = lambda x: x - 256 if x >= 128 else x
        return abs(sb(b[0]) + sb(b[4]) + sb(b[8]) + sb(b[12])) % 32
    by_bucket = {}
    for n, i in entries:
        by_bucket.setdefault(bucket(n), []).append((n, i))
    words = [-1] * 32
    body = b""
    index = 0
    for b in sorted(by_bucket):
        words[b] = index
        for n, i in by_bucket[b]:
            body += n[:16].ljust(16, b"\0") + struct.pack("<hH", i, 0)
            index += 1
        body += bytes(20)  # the end entry of the bucket
        index += 1
    head = bank_name[:8].ljust(8, b"\0") + struct.pack("<4I", list_at, 0, 0, 0)
    head += struct.pack("<32h", *words)
    return head + bytes(list_at - len(head) - 0) + body if list_at > len(head) else head + body


def bank(sounds, tones, grains, body, names=None):
    """sounds: (grain count, first grain); grains: (type, value); tones: (note, fine, offset)."""
    hs = 64
    sound_at = hs
    grain_at = sound_at + 12 * len(sounds)
    tone_at = grain_at + 8 * len(grains)
    names_at = tone_at + 20 * len(tones)
    head = bytearray(names_at)
    head[0:4] = b"SBlk"
    head[9] = 1 if names is not None else 0
    struct.pack_into("<hh", head, 22, len(sounds), len(grains))
    struct.pack_into("<II", head, 28, sound_at, grain_at)
    struct.pack_into("<I", head, 52, tone_at)
    struct.pack_into("<I", head, 56, names_at)
    for i, (count, first) in enumerate(sounds):
        struct.pack_into("<bBHbBHI", head, sound_at + 12 * i, 0, 0, 0, count, 0, 0, first * 8)
    for g, (kind, value) in enumerate(grains):
        struct.pack_into("<I", head, grain_at + 8 * g, value | kind << 24)
    for t, (note, fine, offset) in enumerate(tones):
        struct.pack_into("<bbbb", head, tone_at + 20 * t, 0, 0, note, fine)
        struct.pack_into("<I", head, tone_at + 20 * t + 16, offset)
    if names is not None:
        head += name_table(b"BANK", names, 24 + 64)
    file_head = struct.pack("<6I", 3, 2, 24, len(head), 24 + len(head), len(body))
    return file_head + bytes(head) + body


def rate_of(note, fine):
    base = 48000 if note < 0 else 44100
    r = round(2 ** ((fine / 128 + 60 - abs(note)) / 12) * base)
    return int(min(max(r, 1), 191988.28125))


def main():
    out = open(sys.argv[1]).read().strip()
    rng = random.Random(25122)
    manifest = []

    def put(name, kind, data, line):
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(data)
        manifest.append(name + " " + kind + " " + line)

    def put_pcm(name, kind, data, rate, channels, loops, pcm):
        with open(os.path.join(out, name + ".pcm"), "wb") as f:
            f.write(struct.pack("<%dh" % len(pcm), *pcm))
        put(name, kind, data, "ok %d %d %d" % (rate, channels, loops))

    # QSN: a looping and a plain one, and their mutants.
    frames = [random_frame(rng) for _ in range(9)] + [random_frame(rng, 3)]
    good_qsn = qsn(frames, 32000, b"LOOPER")
    put_pcm("qsn_loop", "qsn", good_qsn, 32000, 1, 1, decode_channels([frames]))
    plain = frames[:-1] + [random_frame(rng, 1)]
    put_pcm("qsn_plain", "qsn", qsn(plain, 11025), 11025, 1, 0, decode_channels([plain]))
    put("qsn_bad_filter", "qsn", good_qsn[:48] + b"\x5c" + good_qsn[49:], "error QR-ADPCM frame with filter 5 shift 12")
    put("qsn_bad_shift", "qsn", good_qsn[:48] + b"\x4d" + good_qsn[49:], "error QR-ADPCM frame with filter 4 shift 13")
    put("qsn_no_end", "qsn", good_qsn[:-15] + b"\x00" + good_qsn[-14:], "error QSN without an end frame")
    put("qsn_size_odd", "qsn", good_qsn[:15] + b"\xa1" + good_qsn[16:], "error QSN data outside the file")
    put("qsn_no_rate", "qsn", good_qsn[:16] + bytes(4) + good_qsn[20:], "error QSN without a rate")
    put("qsn_magic", "qsn", b"QSNq" + good_qsn[4:], "error Stream is neither QSNp nor VPK")

    # VPK: 1 to 8 channels with a padded last chunk; the ring boundary.
    for ch in range(1, 9):
        per = 5 + ch * 3
        chunk = 16 * 4 * ch  # four frames a block
        fr = [[random_frame(rng) for _ in range(per)] for _ in range(ch)]
        put_pcm("vpk_%dch" % ch, "vpk", vpk(ch, fr, chunk, 8000 * ch), 8000 * ch, ch, 0,
                decode_channels(fr))
    for name, count in (("vpk_ring_whole", 6 * 128), ("vpk_ring_stream", 6 * 128 + 1)):
        fr = [[random_frame(rng) for _ in range(count)] for _ in range(2)]
        put_pcm(name, "vpk", vpk(2, fr, 0x1000), 44100, 2, 0, decode_channels(fr))
    fr = [[random_frame(rng) for _ in range(5)] for _ in range(2)]
    good_vpk = vpk(2, fr, 0x40)
    put("vpk_flags", "vpk", good_vpk[:33] + b"\x01" + good_vpk[34:], "error VPK frame with flags")
    put("vpk_channels", "vpk", good_vpk[:20] + b"\x09" + good_vpk[21:], "error Unsupported VPK header")
    put("vpk_chunk", "vpk", good_vpk[:12] + b"\x50" + good_vpk[13:], "error Unsupported VPK header")
    put("vpk_short", "vpk", good_vpk[:-1], "error VPK data outside the file")
    put("vpk_filter", "vpk", good_vpk[:32] + b"\x70" + good_vpk[33:], "error QR-ADPCM frame with filter 7 shift 0")

    # Banks: two sounds share a sample, a looping sample, a name table.
    def sample(blocks, loop_start=None, loops=False):
        out = b""
        for b in range(blocks):
            flags = 4 if b == loop_start else 0
            if b == blocks - 1:
                flags |= 1 | (2 if loops else 0)
            out += bytes([0x12, flags]) + bytes(14)
        return out
    body = sample(3) + sample(4, 1, True) + sample(2)
    tones = [(60, 0, 0), (48, 10, 0), (-60, 0, 48), (0, 0, 112)]
    grains = [(1, 0), (1, 20), (2, 0), (1, 40), (1, 60)]
    sounds = [(2, 0), (2, 2), (1, 4), (0, 0), (1, 1)]
    names = [(b"FIRST", 0), (b"SIXTEEN_CHARS_AB", 1), (b"THIRD", 2)]
    good_bank = bank(sounds, tones, grains, body, names)
    put("bank_names", "bank", good_bank, "ok")
    # The table from the structures: samples by body offset, the first tone
    # (in grain order) giving note and rate, names in sound order.
    first_tone = {}
    for g, (kind, value) in enumerate(grains):
        if kind == 1:
            first_tone.setdefault(tones[value // 20][2], tones[value // 20])
    named = {i: n.decode() for n, i in names}
    table = []
    for number, offset in enumerate(sorted(first_tone)):
        note, fine, _ = first_tone[offset]
        blocks, loop_start, looping = 0, 0, 0
        while True:
            flags = body[offset + 16 * blocks + 1]
            if flags & 4:
                loop_start = blocks
            blocks += 1
            if flags & 1:
                looping = (flags >> 1) & 1
                break
        who = []
        for i, (count, first) in enumerate(sounds):
            for g in range(first, first + count):
                kind, value = grains[g]
                if kind == 1 and tones[value // 20][2] == offset:
                    n = named.get(i, "#%d" % i)
                    if n not in who:
                        who.append(n)
        table.append((number, offset, blocks, looping, loop_start if looping else 0, note, fine,
                      rate_of(note, fine), who))
    with open(os.path.join(out, "bank_names.table"), "w") as f:
        for row in table:
            f.write(" ".join(map(str, row[:8])) + " " + ",".join(row[8]) + "\n")
    tone_at = 24 + 64 + 12 * len(sounds) + 8 * len(grains)
    put("bank_tag", "bank", good_bank[:27] + b"\x32" + good_bank[28:], "error not a 743snd SBlk bank")
    put("bank_cut", "bank", good_bank[:-1], "error the bank body runs past the file")
    put("bank_tone_offset", "bank", good_bank[:tone_at + 16] + b"\x18" + good_bank[tone_at + 17:],
        "error a tone sample at body offset 0x18 outside the body")
    end_flag = len(good_bank) - 16 + 1  # the last sample's end block
    put("bank_no_end", "bank", good_bank[:end_flag] + b"\x00" + good_bank[end_flag + 1:],
        "error the sample at body offset 0x70 has no end block")
    grain_at = 24 + 64 + 12 * len(sounds)
    put("bank_tone_outside", "bank", good_bank[:grain_at + 2] + b"\x7f" + good_bank[grain_at + 3:],
        "error a tone outside the bank head")
    put("bank_sound_table", "bank", good_bank[:24 + 28 + 1] + b"\x70" + good_bank[24 + 30:],
        "error the sound table outside the bank head")
    put("bank_grain_table", "bank", good_bank[:24 + 32 + 1] + b"\x70" + good_bank[24 + 34:],
        "error the grain table outside the bank head")
    # A head of eight bytes: the table offsets are read past the file's end.
    tiny = struct.pack("<6I", 3, 2, 24, 8, 32, 0) + b"SBlk" + bytes(4)
    put("bank_truncated", "bank", tiny, "error bank truncated at byte 52")

    with open(os.path.join(out, "manifest.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")
    print(len(manifest))


main()
