"""A model of the texture memory table: images halved (both sides) while a
side exceeds the side limit, never below their floor, the limit the largest
power of two below the largest side, halving until the level fits 64 MiB.

Input lines: level (- for every level) label width height floor_w floor_h
block_bytes. Output: the table as validate prints it, with the model images
line for 2 images of 3 MiB."""
import math
import sys

CAP = 64 << 20


def level_bytes(w, h, b):
    return ((w + 3) // 4) * ((h + 3) // 4) * b if b else w * h * 4


def chain(w, h, b):
    total = level_bytes(w, h, b)
    while w > 1 or h > 1:
        w, h = max(1, w // 2), max(1, h // 2)
        total += level_bytes(w, h, b)
    return total


def halve(img, side):
    w, h, fw, fh, b = img
    while (w > side or h > side) and (w > 1 or h > 1):
        nw, nh = max(1, w // 2), max(1, h // 2)
        if nw < fw or nh < fh:
            break
        w, h = nw, nh
    return chain(w, h, b)


def plan(images):
    full = sum(chain(w, h, b) for w, h, _, _, b in images)
    if full <= CAP:
        return 0, full, full, True
    largest = max([1] + [max(i[0], i[1]) for i in images])
    side = 1
    if largest > 2:
        side = 1 << (int(math.log2(largest - 1)))
    while True:
        planned = sum(halve(i, side) for i in images)
        if planned <= CAP:
            return side, full, planned, True
        if side == 1:
            return side, full, planned, False
        side //= 2


def mb(n):
    return "%.1f MB" % (n / 1048576.0)


def main():
    levels = {}
    largest = []
    with open(sys.argv[1]) as f:
        for line in f:
            level, label, *nums = line.split()
            w, h, fw, fh, b = map(int, nums)
            levels.setdefault("" if level == "-" else level, []).append((w, h, fw, fh, b))
            largest.append((label, w, h, chain(w, h, b)))
    out = []
    out.append("Texture memory per level (RGBA8 with mips as uploaded; COMMON and by-hash "
               "images count in every level):\n")
    fmt = "  %-12s %7s %11s  %-30s %8s %8s\n"
    out.append(fmt % ("level", "images", "PC (no cap)", "Tesk (64 MB cap)", "CDRAM", "RAM"))
    out.append(fmt % ("", "", "", "", "128 MB", "512 MB"))
    common = levels.get("", [])
    rows, screens, heavy, heavy_bytes = [], 0, None, 0
    for key in sorted(k for k in levels if k):
        if key.startswith("FRONTEND/"):
            p = plan(common + levels[key])
            if screens == 0 or p[2] > heavy_bytes:
                heavy, heavy_bytes = key, p[2]
            screens += 1
        else:
            rows.append((key, key))
    if screens:
        rows.append(("FRONTEND*", heavy))
    if not rows:
        rows.append(("(any level)", ""))
    for name, key in rows:
        images = common + (levels.get(key, []) if key else [])
        side, full, planned, fits = plan(images)
        if not fits:
            tesk = "originals' sizes: " + mb(planned)
        elif side:
            tesk = "at most %d px: %s" % (side, mb(planned))
        else:
            tesk = "full size: " + mb(planned)
        pct = lambda pool: "%d%%" % -(-planned * 100 // pool)
        out.append("  %-12s %7d %11s  %-30s %8s %8s\n" %
                   (name, len(images), mb(full), tesk, pct(128 << 20), pct(512 << 20)))
        who = key + "'s images" if key else "the images"
        if not fits:
            out.append("  warning: %s take %s on the Tesk even at their originals' sizes, over "
                       "its 64 MB cap\n" % (who, mb(planned)))
        elif side:
            out.append("  note: %s are scaled on the Tesk to at most %d px a side (%s at full "
                       "size)\n" % (who, side, mb(full)))
    if screens:
        out.append("  * the front end's largest of %d screen(s): %s (the menus decode a screen's "
                   "images when it opens; the cap there is a running total)\n"
                   % (screens, heavy[len("FRONTEND/"):]))
    out.append("Largest images:\n")
    for label, w, h, n in sorted(largest, key=lambda i: -i[3])[:5]:
        out.append("  %s: %dx%d, %s\n" % (label, w, h, mb(n)))
    out.append("Model images (glTF materials; not in the table: under a texture memory cap they "
               "are halved by the running total, never below the part's original texture): "
               "2, 3.0 MB\n")
    with open(sys.argv[2], "w") as f:
        f.write("".join(out))


main()
