#!/usr/bin/env bash
# Runs one Windows executable of a cross build under Wine:
#   run-test.sh BUILD_DIR PROGRAM.exe [ARGS...]
# CTest calls it for every test of the `mingw` preset (it is the cross build's
# CMAKE_CROSSCOMPILING_EMULATOR). It uses the Wine session started with
# `session.sh start BUILD_DIR`, or the one in the environment, and:
#  - kills the program after TOVIK_WINE_TIMEOUT seconds (default 580, inside
#    CTest's own limit) so a hang cannot stall the run;
#  - fails when the program crashed, even if Wine reported status 0;
#  - leaves out the GoogleTest tests listed for this program in
#    skip-under-wine.txt, printing each with its reason;
#  - plays into the PulseAudio TOVIK_WINE_PULSE_SERVER names, when set,
#    instead of the session's;
#  - ends with 125 when the runner itself fails.
set -euo pipefail
# A failure of this runner itself ends it with 125, never with a status the
# program could have given, and says which step failed (set from the start:
# a step that failed before it was set ended the runner with 1 and no word).
trap 'echo "run-test: the runner failed at: $BASH_COMMAND" >&2; exit 125' ERR
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if (($# < 2)); then
  echo "usage: run-test.sh BUILD_DIR PROGRAM.exe [ARGS...]" >&2
  exit 2
fi
build_dir="$1"
program="$2"
shift 2

env_file="$build_dir/wine/session.env"
if [[ -f "$env_file" ]]; then
  # shellcheck disable=SC1090
  source "$env_file"
elif [[ -z "${WINEPREFIX:-}" || -z "${DISPLAY:-}" ]]; then
  echo "run-test: no Wine session is running for $build_dir; start one with: scripts/wine/session.sh start $build_dir" >&2
  exit 2
fi
# A test that records what its program plays (tests/port/audio/tone_capture.sh)
# names a PulseAudio of its own: the session's sink mixes the sound of every
# program the session runs at the same time into the recording.
if [[ -n "${TOVIK_WINE_PULSE_SERVER:-}" ]]; then export PULSE_SERVER="$TOVIK_WINE_PULSE_SERVER"; fi
wine_bin="${TOVIK_WINE:-/usr/lib/wine/wine64}"
limit="${TOVIK_WINE_TIMEOUT:-580}"

# Tests this Wine cannot run (for example programs its HLSL compiler rejects),
# by program and GoogleTest pattern: "program pattern reason...".
skip_file="${TOVIK_WINE_SKIP_FILE:-$here/skip-under-wine.txt}"
name="$(basename "$program" .exe)"
skipped=()
if [[ -f "$skip_file" ]]; then
  while read -r skip_program pattern reason; do
    [[ -z "$skip_program" || "$skip_program" == \#* ]] && continue
    if [[ "$skip_program" == "$name" ]]; then
      skipped+=("$pattern")
      echo "run-test: skipped under Wine: $pattern ($reason)"
    fi
  done <"$skip_file"
fi

args=("$@")
if ((${#skipped[@]} > 0)); then
  negative="$(IFS=:; echo "${skipped[*]}")"
  filter_given=0
  for i in "${!args[@]}"; do
    if [[ "${args[$i]}" == --gtest_filter=* ]]; then
      filter="${args[$i]#--gtest_filter=}"
      # A filter is "positive[-negative]": add ours to its negative part.
      if [[ "$filter" == *-* ]]; then
        args[i]="--gtest_filter=$filter:$negative"
      else
        args[i]="--gtest_filter=$filter-$negative"
      fi
      filter_given=1
    fi
  done
  if ((filter_given == 0)); then
    args+=("--gtest_filter=*-$negative")
  fi
fi

# Wine's own report of a crash goes to standard error, which is kept aside and
# copied out after the run: under Wine a crashed program sometimes exits with
# status 0 once the debugger has printed its backtrace, so that report, not the
# status, is what shows the crash.
# Both files stay in the session's own folder when there is one: the machine's
# temporary folder is shared, and a clean-up there while the program runs
# leaves cat's complaint, with cat's status 1, in place of the program's
# standard error, which a test expecting the program's own status 1 takes for
# its answer.
scratch="${TMPDIR:-/tmp}"
[[ -d "$build_dir/wine" ]] && scratch="$build_dir/wine"
errors="$(mktemp "$scratch/tovik-wine-stderr.XXXXXX")"
printed="$(mktemp "$scratch/tovik-wine-stdout.XXXXXX")"
trap 'rm -f "$errors" "$printed"' EXIT
# Wine's Direct3D 11 (wined3d) now and then crashes on its own command thread
# while a device is re-created many times over (a use after free in its GL
# context code, seen once in many runs of the device-loss sweep). When the
# crash's innermost frame is in wined3d itself, and so not in our code, the
# program runs once more and the first crash stays in the log. (grep reads the
# two files itself: behind a pipe under pipefail, `grep -q` leaving at its
# first match could end `cat` with SIGPIPE and the check would fail.)
# Wine's server kills a program's Unix process (SIGKILL, status 137) when it
# does not leave within a small fraction of a second of its last thread's end,
# which a loaded machine makes happen to programs with many threads. Every
# program therefore runs under the waiter of the build (tovik_wine_wait),
# which reads the exit code Windows kept and prints it as its last line: on a
# 137 with that line present, the program had ended and the line is its
# status. Without the waiter (a build that has not made it yet) the program
# runs alone.
waiter="$build_dir/tests/port/platform_win32/tovik_wine_wait.exe"
launch=("$program")
[[ -f "$waiter" && "$(basename "$program")" != tovik_wine_wait.exe ]] && launch=("$waiter" "$program")
waiter_mark=$'^tovik_wine_wait: exit code [0-9]+\r?$'
for attempt in 1 2; do
  status=0
  timeout -k 10 "$limit" "$wine_bin" "${launch[@]}" "${args[@]}" 2>"$errors" | tee "$printed" || status=$?
  kept="$(grep -E "$waiter_mark" "$errors" 2>/dev/null | tail -1 || true)"
  if [[ -n "$kept" ]]; then
    code="${kept##* }"
    code="${code%$'\r'}"
    # Windows exit codes are 32-bit; a shell status keeps the low byte.
    code=$((code & 255))
    if ((status == 137 && code != 137)); then
      echo "run-test: Wine killed $name as it exited; its own exit code was $code" >&2
    fi
    status=$code
  fi
  # grep's 1 only says no line was left to show; anything more (the capture
  # lost) is the runner's own failure.
  shown=0
  grep -Ev "$waiter_mark" "$errors" >&2 || shown=$?
  if ((shown > 1)); then
    echo "run-test: the runner failed at: reading the program's standard error" >&2
    exit 125
  fi
  if grep -q '^wine: Unhandled ' "$errors" && ((attempt == 1)) &&
    grep -Eqh '^=>0 0x[0-9a-f]+ .* in wined3d \(' "$printed" "$errors"; then
    echo "run-test: $name crashed inside Wine's wined3d (not in our code); running it once more" >&2
    continue
  fi
  break
done
if grep -q '^wine: Unhandled ' "$errors"; then
  echo "run-test: $name crashed under Wine" >&2
  ((status != 0)) || status=1
elif ((status == 124)); then
  echo "run-test: $name did not finish within $limit s under Wine and was stopped" >&2
elif ((status == 137)); then
  echo "run-test: $name was killed under Wine" >&2
fi
exit "$status"
