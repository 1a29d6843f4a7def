# The helpers the programs' window runs share (sourced by the roads and
# sweeps): the game's log waited on, a key pressed or held until it acts,
# its window found and the training level reached. The caller sets game_pid
# (the game's process), wine_session (empty on Linux)
# and a fail function that ends the run with its message.

# A deadline for the whole run, short of its test's own limit: past it the
# run fails as a wait does, saying where it was with the game's last lines,
# where the test's limit would kill it without a word. The caller's cleanup
# stops the sleeper (deadline_pid). Its trap runs between the run's commands,
# so within a quarter second of a wait's poll.
deadline_pid=""
road_step="its start"
start_deadline() {
  local seconds="$1"
  # shellcheck disable=SC2064
  trap "fail \"still running after $seconds s, at \$road_step\"" USR1
  (sleep "$seconds" && kill -USR1 $$) >/dev/null 2>&1 </dev/null &
  deadline_pid=$!
}
# A line of the run's progress: the test's output then shows how long each
# stretch took, and the deadline's failure names the last one begun.
progress() {
  road_step="$*"
  echo "${road_name:-road}: at $SECONDS s: $*"
}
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
# A key held until the log FILE shows EFFECT, let go and held again every
# few seconds: a screen still coming up reads a press only once it takes
# input, and a key already down then is no press of it. Under Wine a tap of
# a lone modifier (Shift, the square button) comes and goes unread, so the
# key is held, not tapped.
hold_key_until() {
  local file="$1" key="$2" effect="$3" seen
  seen=$(count_lines "$file" "$effect")
  for _ in $(seq 40); do
    if [[ -n "$wine_session" ]]; then find_window || fail "the game's window was not shown for $key"; fi
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool keydown "$key"
    for _ in $(seq 12); do
      if (($(count_lines "$file" "$effect") > seen)); then
        xdotool keyup "$key"
        sleep 0.5
        return 0
      fi
      kill -0 "$game_pid" 2>/dev/null || fail "the game ended before \"$effect\""
      sleep 0.25
    done
    xdotool keyup "$key"
    sleep 0.5
  done
  fail "$key held forty times did not bring \"$effect\""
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
# The first python3 with numpy and PIL, for the capture checks; none
# printed when there is none.
python_with_pil() {
  local candidate
  for candidate in python3 /usr/bin/python3; do
    "$candidate" -c "import numpy, PIL" 2>/dev/null && { echo "$candidate"; return 0; }
  done
  return 1
}
# A menu screen's capture (BASE.png with its BASE.geometry) made again by
# the command after LIT and ROWS until it shows that screen's picture, words
# and focus as check_screen_capture.py reads them, twenty times at most: on
# a loaded machine the screen the log has named is drawn a moment after its
# line, and a capture taken meanwhile holds the screen it left (its focus
# bar lit on another row). The road's own checks read the last capture, so
# a screen that never comes up right still fails there.
retake_until_drawn() {
  local base="$1" lit="$2" rows="$3" python
  shift 3
  python=$(python_with_pil) || return 0
  for _ in $(seq 20); do
    "$python" "$root/tests/fixtures/level_disc/check_screen_capture.py" "$base.png" "$lit" "$rows" window "$base.geometry" \
      >/dev/null 2>&1 && return 0
    "$@"
  done
}
# A key tapped as a person taps a menu key, then the log waited on for what
# it did (see player_road.sh).
press_key() {
  local log="$1" key="$2" effect="$3" seen
  seen=$(count_lines "$log" "$effect")
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key --delay 30 "$key"
  wait_for_more_lines "$log" "$effect" "$seen"
  sleep 0.5
}
# From the title to the training level by keys, as a person plays it: the
# card's agent, offline play, the command centre's ring turned to the
# training slot and PLAY MISSION; back once the level's ticker shows its
# first notice over its view (the level is on the screen). The game is
# started with --loadout default, which passes the equipment screen.
play_training_by_keys() {
  local log="$1" tickers
  press_key "$log" Down "focus loadagent"
  press_key "$log" Return "state 0x2 AGENTOPN"
  press_key "$log" Return "state 0x2 ONOFFSEL"
  press_key "$log" Return "state 0x2 CMDCENTR"
  press_key "$log" q "play GS_LEVEL_SELECT"
  press_key "$log" Return "focus play_mission"
  tickers=$(count_lines "$log" "shows slot 0 \"")
  press_key "$log" Return "Front end: level load"
  wait_for_line "$log" "Host window (port-only): level TRAINING play: window"
  wait_for_more_lines "$log" "shows slot 0 \"" "$tickers"
}
