#!/usr/bin/env bash
# scripts/wine/run-test.sh against a made-up wine: a crash whose innermost
# frame is in Wine's wined3d runs the program once more, a second such crash
# fails, and a crash in our own code fails at once with no second run. A
# clean-up of the machine's temporary folder while the program runs leaves its
# standard error and status alone; a runner that lost its own capture says so
# with 125, never with a status the program could give.
set -euo pipefail
runner="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/tovik-run-test-check.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build/wine"
echo "export WINEPREFIX=$work DISPLAY=:99" >"$work/build/wine/session.env"
cat >"$work/wine" <<'FAKE'
#!/usr/bin/env bash
# Crashes the first CRASHES runs, in the module CRASH_IN, then passes. With
# CLEAN, removes every capture of the runner in those folders and fails as a
# usage error would.
count_file="$(dirname "$0")/count"
if [[ -n "${CLEAN:-}" ]]; then
  # shellcheck disable=SC2086
  find $CLEAN -name 'tovik-wine-*' -delete
  echo "program: its own usage error" >&2
  exit 1
fi
n=$(cat "$count_file" 2>/dev/null || echo 0)
echo $((n + 1)) >"$count_file"
if ((n < CRASHES)); then
  echo "Backtrace:"
  echo "=>0 0x0000000367641c0f some_routine+0xf1(x=<internal error>) [Z:\\a\\b.c:1335] in $CRASH_IN (0000000000000000)"
  echo "wine: Unhandled page fault on read access to 0x00000000003ea880" >&2
  exit 0
fi
echo "[  PASSED  ] 1 test."
FAKE
chmod +x "$work/wine"
failed=0
check() {  # CRASHES CRASH_IN expected-status expected-runs
  rm -f "$work/count"
  local status=0
  CRASHES="$1" CRASH_IN="$2" TOVIK_WINE="$work/wine" TOVIK_WINE_SKIP_FILE=/dev/null \
    bash "$runner" "$work/build" program.exe >"$work/out" 2>&1 || status=$?
  local runs
  runs="$(cat "$work/count")"
  if [[ $status -ne $3 || $runs -ne $4 ]]; then
    echo "FAIL: $1 crash(es) in $2: status $status after $runs run(s), expected $3 after $4"
    cat "$work/out"
    failed=1
  else
    echo "ok: $1 crash(es) in $2: status $status after $runs run(s)"
  fi
}
check 0 wined3d 0 1
check 1 wined3d 0 2
check 2 wined3d 1 2
check 1 tovik_play 1 1

mkdir -p "$work/tmp"
cleaned() {  # what CLEAN expected-status expected-text-of-a-line
  local status=0
  CLEAN="$2" TMPDIR="$work/tmp" TOVIK_WINE="$work/wine" TOVIK_WINE_SKIP_FILE=/dev/null \
    bash "$runner" "$work/build" program.exe >"$work/out" 2>&1 || status=$?
  if [[ $status -ne $3 ]] || ! grep -qF -- "$4" "$work/out"; then
    echo "FAIL: $1: status $status, expected $3 with the line \"$4\""
    cat "$work/out"
    failed=1
  else
    echo "ok: $1: status $status"
  fi
}
cleaned "the temporary folder cleaned during the run" "$work/tmp" 1 "program: its own usage error"
cleaned "the runner's own captures lost" "$work/tmp $work/build/wine" 125 \
  "run-test: the runner failed at: reading the program's standard error"
exit "$failed"
