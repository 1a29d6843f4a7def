#!/usr/bin/env bash
# Builds everything and runs the whole test suite on a Debian 12 machine:
# installs what is missing, then the optimised Linux build of every target
# with the few tests labelled `optimised` (checks an unoptimised build cannot
# afford), the Linux
# build under AddressSanitizer and UndefinedBehaviorSanitizer of everything
# but the benchmarks, which the optimised build builds and no test runs
# (programs, libraries, the check that every public header compiles
# alone, every fuzz target as a plain program that runs its seeds as a test)
# with every test and the build-rules test, every test executable
# labelled `threads` under ThreadSanitizer, and the Windows cross build with
# its tests under Wine. Each phase prints how long it took and how many of its
# compiles the compiler cache (ccache) answered.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
# A disc kept by an earlier run may be stale: only this run's sanitizer build keeps one.
rm -rf build/level-disc
jobs="${TOVIK_JOBS:-$(nproc)}"
# The largest compiles (the play library's batches under the sanitizers)
# take up to about 1.6 GB each: a machine with more cores than memory for
# that many at once would stall or kill compilers, so the builds run as
# many jobs as the memory free at the start holds (TOVIK_BUILD_JOBS sets it).
build_jobs_for_memory() {
  local free_kb
  free_kb="$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || true)"
  if [[ -z "$free_kb" ]]; then echo "$jobs"; return; fi
  local fit=$((free_kb / 1600000))
  ((fit < 1)) && fit=1
  ((fit < jobs)) && echo "$fit" || echo "$jobs"
}
build_jobs="${TOVIK_BUILD_JOBS:-$(build_jobs_for_memory)}"
export TOVIK_BUILD_JOBS="$build_jobs"
if [[ "$build_jobs" != "$jobs" ]]; then
  echo "== building with $build_jobs jobs: the memory free now holds that many of the largest compiles (tests run $jobs at once)"
fi
run_tmp="$(mktemp -d)"
trap 'rm -rf "$run_tmp"' EXIT
cpu_times_file="$run_tmp/times"

# Which build trees stay on the disk between phases (the file says how).
source "$root/scripts/test_trees.sh"

# The cache is shared by every checkout of the machine (ccache's default
# folder of the user); a full run of every preset stores about 3 GB, so the
# cache may grow to TOVIK_CCACHE_SIZE, a few runs' worth, before ccache evicts
# the oldest results: the cache shares the disk with the build trees.
cache_log_dir=""
prepare_cache() {
  command -v ccache >/dev/null || { echo "ccache not installed: building without the compiler cache"; return 0; }
  local want="${TOVIK_CCACHE_SIZE:-8G}" have
  have="$(ccache --get-config max_size)"
  if [[ "$(numfmt --from=auto "${have%B}" 2>/dev/null || echo 0)" -lt "$(numfmt --from=auto "${want%B}")" ]]; then
    ccache --max-size "$want" >/dev/null
  fi
  cache_log_dir="$run_tmp/cache"
  mkdir "$cache_log_dir"
}

# CPU seconds (user and system) of every child this shell has waited for so
# far, from the shell's own `times`, so each phase can print what it cost in
# CPU as well as in wall time.
# (`times` must run in this shell, not in a pipe's or a substitution's
# subshell, whose children are its own.)
children_cpu() {
  times >"$cpu_times_file"
  awk 'NR == 2 {
    for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); cpu[i] = t[1] * 60 + t[2] }
    printf "%.0f %.0f\n", cpu[1], cpu[2]
  }' "$cpu_times_file"
}

phase() {
  local name="$1"; shift
  local start=$SECONDS cpu_before
  children_cpu >"$cpu_times_file.before"
  read -r user_before sys_before <"$cpu_times_file.before"
  echo "== $name"
  if [[ -n "$cache_log_dir" ]]; then
    local log="$cache_log_dir/$SECONDS.log"
    : >"$log"
    CCACHE_STATSLOG="$log" "$@"
    awk -v name="$name" '
      /^(direct|preprocessed)_cache_hit$/ { hits++ }
      /^cache_miss$/ { misses++ }
      END {
        total = hits + misses
        if (total) printf "== %s: compiler cache answered %d of %d compiles (%.0f%%)\n", name, hits, total, 100 * hits / total
      }' "$log"
  else
    "$@"
  fi
  children_cpu >"$cpu_times_file.after"
  read -r user_after sys_after <"$cpu_times_file.after"
  echo "== $name took $((SECONDS - start)) s (CPU: user $((user_after - user_before)) s, system $((sys_after - sys_before)) s)"
}

linux_preset() {
  local preset="$1"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$build_jobs"
  ctest --preset "$preset" -j "$jobs"
}

phase "dependencies" bash scripts/setup-deps.sh
prepare_cache
# The optimised build is the `linux` preset a newcomer builds first, so it
# builds every target of it (a warning that only -O2 finds stops it as it
# would stop them), and runs only the tests labelled `optimised`: every other
# test runs once, in the sanitizer build below.
linux_optimised() {
  cmake --preset linux >/dev/null
  cmake --build --preset linux -j "$build_jobs"
  ctest --preset linux -j "$jobs" -L '^optimised$'
}
make_room linux
phase "linux optimised tests" linux_optimised
drop_tree linux
# (Skipping it skips every Linux test but the optimised ones, and the Linux
# build of the programs and benchmarks.)
if [[ "${TOVIK_SKIP_ASAN:-0}" != 1 ]]; then
  make_room linux-asan linux
  phase "linux sanitizer build and tests" linux_preset linux-asan
  keep_level_disc linux-asan
  drop_tree linux-asan
fi
# Every test executable whose code starts threads (registered with the label
# `threads`) under ThreadSanitizer.
tsan_threaded() {
  cmake --preset linux-tsan >/dev/null
  cmake --build --preset linux-tsan -j "$build_jobs" --target tovik_threaded_tests
  ctest --preset linux-tsan -L threads -j "$jobs"
}
if [[ "${TOVIK_SKIP_TSAN:-0}" != 1 ]]; then
  make_room linux-tsan linux linux-asan
  phase "linux thread sanitizer, threaded tests" tsan_threaded
  drop_tree linux-tsan
fi
if [[ -x scripts/test-windows.sh && "${TOVIK_SKIP_WINDOWS:-0}" != 1 ]]; then
  make_room mingw linux linux-tsan linux-asan
  phase "windows cross build and tests under wine" bash scripts/test-windows.sh
  drop_tree mingw
fi
