#!/usr/bin/env bash
# Builds every libFuzzer target with the linux-fuzz preset (Debian's clang,
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for a given
# number of seconds. Not part of the test command.
#
#   scripts/fuzz.sh [SECONDS] [TARGET-REGEX]
#
# SECONDS (default 60) is each target's run; TARGET-REGEX picks targets by
# name (default all). TOVIK_FUZZ_JOBS targets run side by side (default 2);
# TOVIK_JOBS is the build's parallelism (default 2); TOVIK_FUZZ_BUILD=0 runs
# the targets already built without building.
#
# Each target starts from its seeds: the files under a `corpus/<name>` folder
# beside its source (name without "tovik_" and "_fuzz"), the files the tests'
# own tools make (zip, oggenc, sox, ffmpeg, python3 where installed), what
# fuzz/make_fuzz_seeds.py builds from the readers' layouts and, for
# targets that build their seeds with the tests' writers, what the target
# writes when TOVIK_FUZZ_SEEDS names a folder. The corpus a run grows is kept
# under build/linux-fuzz/fuzz/corpus, so later runs start deeper; crashes,
# leaks and time-outs land in build/linux-fuzz/fuzz/findings/<target>.
# The exit status is non-zero when any target reported a finding.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
seconds="${1:-60}"
pick="${2:-.}"
build_jobs="${TOVIK_JOBS:-2}"
run_jobs="${TOVIK_FUZZ_JOBS:-2}"
build="$root/build/linux-fuzz"
work="$build/fuzz"

if [[ "${TOVIK_FUZZ_BUILD:-1}" != 0 ]]; then
  cmake --preset linux-fuzz >/dev/null
  # Only the fuzz targets and what they link, not the programs and tools.
  mapfile -t fuzz_targets < <(ninja -C "$build" -t targets all | sed -nE 's/^(tovik_[a-z0-9_]+_fuzz): .*/\1/p' | sort -u)
  cmake --build --preset linux-fuzz -j "$build_jobs" --target "${fuzz_targets[@]}"
fi

mapfile -t targets < <(find "$build/fuzz" -type f -name 'tovik_*_fuzz' -perm -u+x | sort)
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "fuzz: no targets built" >&2
  exit 1
fi

# --- seeds made by the tools the tests use -------------------------------
tools_seeds="$work/tool-seeds"
make_tool_seeds() {
  rm -rf "$tools_seeds"
  mkdir -p "$tools_seeds"/{zip,ogg,wav,m2v,png,json,inflate}
  local tmp
  tmp="$(mktemp -d)"
  printf 'name = "seed"\n' >"$tmp/mod.txt"
  printf '{"asset": {"version": "2.0"}, "nodes": [{"name": "a"}]}' >"$tmp/a.json"
  cp "$tmp/a.json" "$tools_seeds/json/"
  if command -v zip >/dev/null; then
    (cd "$tmp" && zip -q "$tools_seeds/zip/deflated.zip" mod.txt a.json && zip -q -0 "$tools_seeds/zip/stored.zip" mod.txt)
  fi
  if command -v sox >/dev/null; then
    sox -n -r 22050 -c 1 -b 16 "$tools_seeds/wav/tone.wav" synth 0.2 sine 440 2>/dev/null || true
    if command -v oggenc >/dev/null; then
      sox -n -r 22050 -c 2 -b 16 "$tmp/tone2.wav" synth 0.3 sine 440 2>/dev/null &&
        oggenc -Q -q 2 -o "$tools_seeds/ogg/tone.ogg" "$tmp/tone2.wav" || true
    fi
  fi
  if command -v ffmpeg >/dev/null; then
    ffmpeg -loglevel error -f lavfi -i testsrc=size=64x48:rate=25 -frames:v 4 -c:v mpeg2video \
      -g 3 -bf 1 -f mpeg2video "$tools_seeds/m2v/small.m2v" || true
  fi
  if command -v python3 >/dev/null; then
    python3 - "$tools_seeds" <<'EOF' || true
import os, sys, zlib, struct
out = sys.argv[1]
text = b"the quick brown fox jumps over the lazy dog " * 40
raw = zlib.compressobj(9, zlib.DEFLATED, -15)
open(os.path.join(out, "inflate", "text.deflate"), "wb").write(raw.compress(text) + raw.flush())
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + bytes(v for x in range(8) for v in (x * 16, y * 16, 128)) for y in range(8))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 2, 0, 0, 0)) \
    + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(os.path.join(out, "png", "small.png"), "wb").write(png)
# The Vorbis target's input: the block-size byte and a channel byte, then the
# setup packet's body and the first audio packets, cut out of the Ogg file.
ogg = os.path.join(out, "ogg", "tone.ogg")
if os.path.exists(ogg):
    data = open(ogg, "rb").read()
    packets, current, at = [], b"", 0
    while at + 27 <= len(data) and data[at:at + 4] == b"OggS":
        count = data[at + 26]
        lacing = data[at + 27:at + 27 + count]
        at += 27 + count
        for size in lacing:
            current += data[at:at + size]
            at += size
            if size < 255:
                packets.append(current)
                current = b""
    if len(packets) >= 3:
        ident, setup = packets[0], packets[2]
        os.makedirs(os.path.join(out, "vorbis"), exist_ok=True)
        seed = bytes([ident[28], (ident[11] - 1) % 3]) + setup[7:] + b"".join(packets[3:8])
        open(os.path.join(out, "vorbis", "tone.setup"), "wb").write(seed)
EOF
  fi
  rm -rf "$tmp"
}

# The tool seeds each target starts from, by the target's short name.
tool_seed_kinds() {
  case "$1" in
    zip_directory) echo zip ;;
    sound_ogg_page) echo ogg ;;
    sound_vorbis_header) echo vorbis ;;
    sound_wav) echo wav ;;
    mpeg2_decoder | mod_mpeg2_reader) echo m2v ;;
    png) echo png ;;
    inflate) echo inflate ;;
    json_value | gltf_document) echo json ;;
  esac
}

make_tool_seeds

# --- seeds the repository's script builds from the readers' layouts ----------
made_seeds="$work/made-seeds"
rm -rf "$made_seeds"
python3 "$root/fuzz/make_fuzz_seeds.py" "$made_seeds"

# --- one target's run ------------------------------------------------------
run_target() {
  local exe="$1" name short seeds corpus findings log
  name="$(basename "$exe")"
  short="${name#tovik_}"
  short="${short%_fuzz}"
  seeds="$work/seeds/$short"
  corpus="$work/corpus/$short"
  findings="$work/findings/$short"
  log="$work/logs/$short.log"
  rm -rf "$seeds" "$findings"
  mkdir -p "$seeds" "$corpus" "$findings" "$work/logs"
  local folder
  while IFS= read -r folder; do
    cp -r "$folder"/. "$seeds"/
  done < <(find "$root/fuzz" -type d -path "*/corpus/$short")
  # The HOG archives serve both HOG readers.
  case "$short" in
    hog_header | hog_index) cp -r "$root/fuzz/ground/disc/corpus/hog"/. "$seeds"/ ;;
  esac
  [[ -d "$made_seeds/$short" ]] && cp -r "$made_seeds/$short"/. "$seeds"/
  local kind
  for kind in $(tool_seed_kinds "$short"); do
    [[ -d "$tools_seeds/$kind" ]] && cp -r "$tools_seeds/$kind"/. "$seeds"/
  done
  # Targets that write their own seeds with the tests' writers do it here.
  TOVIK_FUZZ_SEEDS="$seeds" "$exe" -runs=0 "$seeds" >/dev/null 2>&1 || true
  local status=0
  "$exe" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
  local last cov execs
  last="$(grep -E '^#[0-9]+' "$log" | tail -1 || true)"
  cov="$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")"
  execs="$(sed -nE 's/^stat::average_exec_per_sec: *([0-9]+)/\1/p' "$log")"
  if [[ $status -ne 0 ]] || [[ -n "$(ls -A "$findings")" ]]; then
    printf '%-28s FINDING (exit %d) see %s\n' "$short" "$status" "$log"
    return 1
  fi
  printf '%-28s ok  cov %-6s exec/s %s\n' "$short" "${cov:-?}" "${execs:-?}"
}

export -f run_target tool_seed_kinds
export root work seconds tools_seeds made_seeds

selected=()
for exe in "${targets[@]}"; do
  [[ "$(basename "$exe")" =~ $pick ]] && selected+=("$exe")
done
echo "fuzz: ${#selected[@]} targets, ${seconds} s each, ${run_jobs} at a time"
failed=0
printf '%s\n' "${selected[@]}" | xargs -P "$run_jobs" -I{} bash -c 'run_target "$1"' _ {} || failed=1
if [[ $failed -ne 0 ]]; then
  echo "fuzz: findings in $work/findings" >&2
  exit 1
fi
echo "fuzz: no findings"
