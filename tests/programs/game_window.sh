# The helpers the programs' window runs share (sourced by player_road.sh,
# button_sweep.sh and gui_pages_road.sh): the game's log waited on, and its window found. The
# caller sets game_pid (the game's process), wine_session (empty on Linux)
# and a fail function that ends the run with its message.

# Waits for a fixed string in a log; the deadline only ends a run that
# never gets there.
wait_for_line() {
  local file="$1" text="$2"
  for _ in $(seq 1200); do
    grep -qF -- "$text" "$file" && return 0
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended before \"$text\""
    sleep 0.25
  done
  fail "no \"$text\" in the game's log"
}
count_lines() { grep -cF -- "$2" "$1"; }
# Waits for a further line after the `seen` lines there were.
wait_for_more_lines() {
  local file="$1" text="$2" seen="$3"
  for _ in $(seq 1200); do
    (($(count_lines "$file" "$text") > seen)) && return 0
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended before another \"$text\""
    sleep 0.25
  done
  fail "no further \"$text\" in the game's log"
}
# Sets window to the game's shown window; under Wine, found by its name,
# since the process that owns it is not the one started.
window=""
find_window() {
  for _ in $(seq 240); do
    window=""
    [[ -z "$wine_session" ]] && window="$(xdotool search --onlyvisible --pid "$game_pid" 2>/dev/null | head -n 1)"
    [[ -z "$window" ]] && window="$(xdotool search --onlyvisible --name 'Tovik' 2>/dev/null | head -n 1)"
    [[ -n "$window" ]] && return 0
    sleep 0.25
  done
  return 1
}
