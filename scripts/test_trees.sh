# The test command's build trees and the disk they take (sourced by
# scripts/test.sh, which sets `root` to the checkout and runs from it).
# A preset's build tree is deleted as soon as its phase has passed when
# TOVIK_DROP_TREES=1, or, unless TOVIK_DROP_TREES=0, when less than
# TOVIK_MIN_FREE_GB (20) of disk is left beside it: the sanitizer tree alone is
# about 15 GB, and the later phases, the Wine prefix and the compiler cache
# need the room more than the next run needs the tree (which it then builds
# again, mostly from the cache).
# The Windows phase plays the made-up level disc under Wine; the disc (about
# a megabyte) is made by a Linux build, so it is kept when that tree goes.
keep_level_disc() {
  local disc="build/$1/tests/fixtures/level_disc/disc"
  [[ -f "$disc/disc_identity.txt" ]] || return 0
  rm -rf build/level-disc
  cp -r "$disc" build/level-disc
}

# Removes a build tree, keeping its made-up disc for the Windows phase when no
# tree has kept one yet.
remove_tree() {
  [[ -f build/level-disc/disc_identity.txt ]] || keep_level_disc "$1"
  rm -rf "build/$1"
}

free_gb() {
  df -P -BG "$root" | awk 'NR == 2 { sub(/G$/, "", $4); print $4 }'
}

drop_tree() {
  local drop="${TOVIK_DROP_TREES:-}" free
  free="$(free_gb)"
  if [[ "$drop" == 1 ]]; then
    echo "== dropping build/$1 (TOVIK_DROP_TREES=1)"
    remove_tree "$1"
  elif [[ -z "$drop" && -n "$free" && "$free" -lt "${TOVIK_MIN_FREE_GB:-20}" ]]; then
    echo "== dropping build/$1: only ${free} GB of disk left (below TOVIK_MIN_FREE_GB=${TOVIK_MIN_FREE_GB:-20}; TOVIK_DROP_TREES=0 keeps it)"
    remove_tree "$1"
  fi
}

# Before a phase, the trees of the phases already passed go, oldest first,
# while the disk beside the checkout holds less than that phase's
# tree takes, less what of it an earlier run left: a machine with room for one
# tree at a time runs the whole command instead of filling its disk halfway
# through the sanitizer tests. TOVIK_DROP_TREES=0 keeps every tree.
# The sizes are a whole run's trees with their tests' files, in GB.
tree_need_gb() {
  case "$1" in
    linux) echo 5 ;;
    linux-asan) echo 18 ;;
    linux-tsan) echo 2 ;;
    mingw) echo 10 ;;
    *) echo 0 ;;
  esac
}
tree_gb() {
  [[ -d "build/$1" ]] || { echo 0; return; }
  du -s -BG "build/$1" 2>/dev/null | awk '{ sub(/G$/, "", $1); print $1 }'
}
# make_room TREE DONE... : DONE are finished phases' trees, oldest first.
make_room() {
  local tree="$1"; shift
  [[ "${TOVIK_DROP_TREES:-}" == 0 ]] && return 0
  local want free done have
  have="$(tree_gb "$tree")"
  want=$(( $(tree_need_gb "$tree") - ${have:-0} ))
  free="$(free_gb)"
  [[ -n "$free" ]] || return 0
  for done in "$@"; do
    ((free >= want)) && return 0
    [[ -d "build/$done" ]] || continue
    echo "== dropping build/$done: build/$tree needs about ${want} GB more and ${free} GB of disk is left"
    remove_tree "$done"
    free="$(free_gb)"
  done
  if ((free < want)); then
    echo "== only ${free} GB of disk is left and build/$tree needs about ${want} GB more: the run may stop on a full disk"
  fi
}
