#!/usr/bin/env bash
# Runs one fuzz target, built as a plain program (fuzz/support/
# fuzz_seed_driver.cpp), over its seeds, as scripts/fuzz.sh gathers them: the
# corpus folders beside the sources, what fuzz/make_fuzz_seeds.py made for it,
# and what the target writes itself when TOVIK_FUZZ_SEEDS names a folder.
#
#   run_fuzz_seeds.sh TARGET SHORT-NAME CHECKOUT MADE-SEEDS
#
# The target stopping on a seed (a crash, a sanitizer's report, a trap) fails.
set -euo pipefail
exe="$1"
short="$2"
root="$3"
made="$4"
seeds="$(mktemp -d)"
trap 'rm -rf "$seeds"' EXIT
while IFS= read -r folder; do
  cp -r "$folder"/. "$seeds"/
done < <(find "$root/fuzz" -type d -path "*/corpus/$short")
# The HOG archives serve both HOG readers.
case "$short" in
  hog_header | hog_index) cp -r "$root/fuzz/port/disc/corpus/hog"/. "$seeds"/ ;;
esac
if [[ -d "$made/$short" ]]; then cp -r "$made/$short"/. "$seeds"/; fi
# The targets that write seeds with the tests' writers do so first; then
# every seed runs once more as it is.
TOVIK_FUZZ_SEEDS="$seeds" "$exe" "$seeds" >/dev/null
"$exe" "$seeds"
