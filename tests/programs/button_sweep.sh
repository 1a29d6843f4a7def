#!/usr/bin/env bash
# The button sweep: the game started as `bash scripts/run.sh` starts it,
# taken to each state of docs/playing.md's key tables, and every key and
# mouse button of that state's table pressed and released in its window.
# The program must never end (only Alt+F4, pressed last, ends it), and what
# each press writes to the game's log must be what the table's row says:
# a row that "does nothing here" leaves no reaction in the log, and a row
# the sweep knows a log line for must bring that line.
#   button_sweep.sh [--wine-session BUILD_DIR] PROGRAM DISC_FOLDER WORK_FOLDER front|keyboard|level|select|lock|pause|debrief
# front sweeps the title and the command centre; keyboard New agent's
# on-screen keyboard; level the training level on foot, aiming (L1 held)
# and with the map open; select the weapon select a held Select (Z) keeps
# up; lock the keys of the on-foot table with R1 (U)
# held, the lock on; pause its pause menu and the menu's equipment
# page; debrief the training level's debrief, the level walked through at
# once; fall the on-foot keys in the made-up disc's FALLLVL (run.sh
# --level), once its guard has fallen to its death; pickup the pickup menu
# of the training level's crate, opened where the player starts.
# Run it inside an X server of its own (tests/support/private_x_run.sh).
# With --wine-session, PROGRAM is the Windows build's TovikBrenth.exe, which
# run.sh plays under Wine in the session `scripts/wine/session.sh start
# BUILD_DIR` began (its display, prefix, Wine and sound server: Wine's
# XAudio2 needs a device); the window is found by its name.
set -uo pipefail
wine_session=""
if [[ "${1:-}" == "--wine-session" ]]; then
  (($# >= 2)) || { echo "button_sweep: --wine-session needs the cross build's folder" >&2; exit 2; }
  wine_session="$2"
  shift 2
  [[ -f "$wine_session/wine/session.env" ]] ||
    { echo "button_sweep: no Wine session in $wine_session (scripts/wine/session.sh start $wine_session)" >&2; exit 1; }
  # shellcheck disable=SC1090
  source "$wine_session/wine/session.env"
fi
(($# == 4)) || { echo "usage: button_sweep.sh [--wine-session BUILD_DIR] PROGRAM DISC_FOLDER WORK_FOLDER front|keyboard|level|select|lock|pause|debrief|fall|pickup" >&2; exit 2; }
program="$(realpath "$1")" disc="$(realpath "$2")" work="$(realpath -m "$3")" shard="$4"
case "$shard" in
  front | keyboard | level | select | lock | pause | debrief | fall | pickup) ;;
  *) echo "button_sweep: the shard is front, keyboard, level, select, lock, pause, debrief, fall or pickup" >&2; exit 2 ;;
esac
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
page="$root/docs/playing.md"
for tool in xdotool xwininfo stdbuf; do
  command -v "$tool" >/dev/null || { echo "button_sweep: $tool is not installed" >&2; exit 1; }
done
[[ -n "${DISPLAY:-}" ]] || { echo "button_sweep: no X server" >&2; exit 1; }
[[ -f "$page" ]] || { echo "button_sweep: no $page" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
game_pid=""
cleanup() {
  [[ -n "$game_pid" ]] && kill "$game_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
log="$work/out.txt"
fail() {
  echo "button_sweep: $*" >&2
  echo "--- the game's log (the last lines)" >&2
  tail -n 30 "$log" >&2
  echo "--- its errors" >&2
  tail -n 15 "$work/err.txt" >&2
  exit 1
}

# The game as run.sh starts it, with no sound server (the sweep listens to
# nothing) and the default loadout past the level's equipment-setup screen;
# for the fall shard, run.sh's one level as the launcher plays a level.
started=()
[[ "$shard" == fall ]] && started=(--level FALLLVL)
(
  export TOVIK_PROGRAM="$program" TOVIK_LEVEL_DISC="$disc" TOVIK_PLAYER_FOLDER="$work/player"
  [[ -z "$wine_session" ]] && export PULSE_SERVER="unix:$work/no-sound-server" SDL_AUDIODRIVER=dummy
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0"
  # Its --output folder takes trace.json, where the player stands at each
  # world step, which the step out of a crate's reach reads.
  exec stdbuf -oL -eL bash "$root/scripts/run.sh" "${started[@]}" --loadout default --output local/sweep_trace
) >"$log" 2>"$work/err.txt" </dev/null &
game_pid=$!

alive() { kill -0 "$game_pid" 2>/dev/null; }
lines() { wc -l <"$log"; }
# The log's whole lines after the first N (a line still being written is left out).
whole_lines_since() { awk -v from="$(($1 + 1))" -v to="$(lines)" 'NR >= from && NR <= to' "$log"; }
# shellcheck source=game_window.sh
source "$here/game_window.sh"
wait_for() { wait_for_line "$log" "$1"; }
count_of() { count_lines "$log" "$1"; }
wait_for_more() { wait_for_more_lines "$log" "$1" "$2"; }
# (Wine makes a new X window for the game's when the level's device takes
# it over: the name finds the one shown now.)
focus() {
  [[ -n "$wine_session" ]] && find_window
  xdotool windowfocus --sync "$window" 2>/dev/null
}
# A key held until the log shows what it did (a lone modifier's tap may
# come and go between two frames).
hold() {
  local seen
  seen=$(count_of "$2")
  focus
  xdotool keydown "$1"
  wait_for_more "$2" "$seen"
  xdotool keyup "$1"
  sleep 0.5
}
# A menu key tapped, then the log waited on for what it did.
press() {
  local seen
  seen=$(count_of "$2")
  focus
  xdotool key --delay 30 "$1"
  wait_for_more "$2" "$seen"
  sleep 0.5
}

# The pause menu opened again, its highlight on its first entry, taken
# down to EQUIPMENT and the page opened: each step waited on.
back_to_equipment() {
  press p "00131470(1)"
  for _ in 1 2 3; do press Down "play GS_SELECT"; done
  press Return "stream open 'EQUIPNT.GUI'"
}

# A capture of the whole X screen and the game window's place in it.
shot() {
  mkdir -p "$work/shots"
  lines >"$work/shots/$1.lines"
  import -window root "$work/shots/$1.png"
  xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}' >"$work/shots/$1.geometry"
}

# shellcheck source=key_tables.sh
source "$here/key_tables.sh"

# The made-up level's crate hangs over the player's start, and its pickup box
# (the run-time rule's, 2.5 units each way across and 4 up and down) takes
# in the player standing there: Triangle would open its pickup menu, whose
# keys are other than the state's the sweep presses. So before those states
# are swept the player walks back, facing the way it faces, until it stands
# three units behind its start, out of the crate's reach (and of the
# fallen guard's pack); the roll and the walking taps of the sweep bring it
# less than two units back.
trace="$work/player/local/sweep_trace/trace.json"
# (A step not done is made again from where the player stands, twice at
# most, as a person tries again.)
step_out_of_reach() {
  local walked tried=""
  for try in 1 2 3; do
    focus
    walked="$(python3 "$here/steer_walk.py" --trace "$trace" "$log" "game::RequestLevelEnd()" back:1,-3 2>&1)" && break
    tried+="$walked; "
    ((try < 3)) || fail "the step out of the crate's reach failed: $tried"
  done
  printf 'step	%s%s
' "${tried:+$tried(made again) }" "$walked" >>"$report"
}

# The level's guard fights back once it hears a shot, and how often its
# shots hit depends on where the sweep's steps and rolls left the agent,
# which a loaded machine changes. An agent killed comes back at the start,
# in the crate's reach, and a death in the middle of a row swallows its
# keys. A person who only wants to try every key turns Infinite Health on
# first: the port menu (F7), Cheats (its entry shown first), the first row.
infinite_health() {
  press F7 "Port menu (port-only): opened"
  press Return "stream open 'PORTCHEATS.GUI'"
  press Return "Cheat Infinite Health On"
  press BackSpace "play GS_POPUP"
  press F7 "Port menu (port-only): closed"
  printf 'cheat\t%s\n' "$(grep -F "Cheat Infinite Health On" "$log" | tail -n 1)" >>"$report"
}

# The log lines that say a press did something a person sees or hears.
reaction='pickup menu: (sound |0036b180\(0xb8|00100740 frees)|state 0x2 |focus |play GS_|: fired|Roll at frame|HUD map|the HUD map|View key|application paused|application resumed|[Ff]rame overlay|reload|[Pp]ort menu|full ?screen|Debrief page|weapon select|pause menu|start menu|opened \(|closed \(|on-screen keyboard takes|00131470\(|stream open'

# The fire lines of the level's NPCs (each named by its "NPC record N (H)
# active" line), which are no reaction to a key.
npc_fire() {
  local npcs
  npcs="$(sed -nE 's/^NPC record [0-9]+ \(([0-9]+)\) active.*/\1/p' "$log" | sort -u | paste -sd'|')"
  echo "^Fire at frame [0-9]+ by (${npcs:-none}): "
}

# What the log must show for a row: STATE:BUTTON -> a line's fixed text. A
# row without one that does something is checked to leave the game running.
declare -A expect=(
  [menus@title:up]="focus "
  [menus@title:down]="focus "
  [on_foot:r3]="manual reload"
  [aiming:r3]="manual reload"
  [on_foot:start]="play GS_POPUP"
  [menus@title:cross]="state 0x2 AGENTNEW"
  [command_centre:l1]="play GS_LEVEL_SELECT"
  [command_centre:r1]="play GS_LEVEL_SELECT"
  [command_centre:triangle]="state 0x2 ONOFFSEL"
  [on_foot:square]=": fired"
  [on_foot:circle]="Roll at frame"
  [map:circle]="Roll at frame"
  [map:square]=": fired"
  [map:r3]="manual reload"
  [locked:circle]="Roll at frame"
  [locked:r3]="manual reload"
  [locked:square]=": fired"
  [locked:select]="HUD map"
  [locked:start]="play GS_POPUP"
  [locked:view]="View key (port-only)"
  [locked:window]="(port-only)"
  [aiming:square]=": fired"
  [on_foot:select]="HUD map"
  [map:select]="HUD map"
  [on_foot:view]="View key (port-only)"
  [aiming:view]="View key (port-only)"
  [map:view]="View key (port-only)"
  [weapon_select:l2]="play GS_SELECT"
  [weapon_select:r2]="play GS_SELECT"
  [weapon_select:l1]="play GS_SELECT"
  [weapon_select:r1]="play GS_SELECT"
  [weapon_select:circle]="Roll at frame"
  [weapon_select:square]=": fired"
  [weapon_select:r3]="manual reload"
  [weapon_select:view]="View key (port-only)"
  [weapon_select:window]="(port-only)"
  [menus@title:window]="(port-only)"
  [command_centre:window]="(port-only)"
  [on_foot:window]="(port-only)"
  [aiming:window]="(port-only)"
  [map:window]="(port-only)"
  [debrief:window]="(port-only)"
  [debrief:cross]="Debrief page at debrief frame"
  [pause_menu:up]="play GS_SELECT"
  [pause_menu:down]="play GS_SELECT"
  [pause_menu:triangle]="00131470(0)"
  [pause_menu:start]="00131470(0)"
  # The highlight starts on OBJECTIVES, whose page the made-up disc has.
  [pause_menu:cross]="stream open 'OBJECTIV.GUI'"
  [pause_menu:view]="View key (port-only)"
  [pause_menu:window]="(port-only)"
  [pause_question:up]="play GS_SELECT"
  [pause_question:down]="play GS_SELECT"
  [pause_question:view]="View key (port-only)"
  [pause_question:window]="(port-only)"
  [equipment:triangle]="play GS_POPUP"
  [equipment:start]="00131470(0)"
  [equipment:view]="View key (port-only)"
  [equipment:window]="(port-only)"
  # The pickup menu: Triangle closes it, Cross takes the highlighted
  # entry (the take's sound), Down highlights the next (the cursor's sound;
  # Up, from the first entry the menu opens on, has none above it; Select
  # opens no map over the menu).
  [pickup_menu:triangle]="pickup menu: 00100740 frees the menu"
  [pickup_menu:cross]="pickup menu: sound GS_CONFIRM"
  [pickup_menu:down]="pickup menu: sound GS_SELECT"
  [pickup_menu:circle]="Roll at frame"
  [pickup_menu:square]=": fired"
  [pickup_menu:r3]="manual reload"
  [pickup_menu:start]="play GS_POPUP"
  [pickup_menu:view]="View key (port-only)"
  [pickup_menu:window]="(port-only)"
  [keyboard:typed]="the on-screen keyboard takes 1 typed key"
  [keyboard:up]="focus key"
  [keyboard:down]="focus key"
  [keyboard:left]="focus key"
  [keyboard:right]="focus key"
)
# What the log must not show for a row: STATE:KEY -> a line's fixed text.
# Alt+Enter is the window's full-screen switch, never the menus' Enter.
declare -A forbid=(
  # A Select tap is the map's: the item in hand stays.
  [on_foot:Z]="weapon switch (0x0024cd0c"
  [aiming:Z]="weapon switch (0x0024cd0c"
  [locked:Z]="weapon switch (0x0024cd0c"
  [map:Z]="weapon switch (0x0024cd0c"
  [menus@title:Alt+Enter]="state 0x2 "
  [command_centre:Alt+Enter]="state 0x2 "
  [keyboard:Alt+Enter]="agent name"
)
# The keys that leave the state, pressed to come back to it: STATE:KEY -> keys.
declare -A back=(
  [menus@title:Enter]="BackSpace"
  [menus@title:Space]="BackSpace"
  [menus@title:Down]="Up"
  [menus@title:Up]="Down"
  [menus@title:Right]="Left"
  [command_centre:Backspace]="Return"
  [command_centre:Q]="e"
  [command_centre:E]="q"
  # A Select tap opens the map; the next closes it.
  [on_foot:Z]="z"
  [on_foot:P]="r"
  [map:Z]="z"
  [map:P]="r z"
  [aiming:Z]="z"
  [aiming:P]="r"
  [locked:Z]="z"
  [locked:P]="r"
  # The pause menu's highlight goes back where it was; what closes the
  # menu opens it again.
  [pause_menu:Up]="Down"
  [pause_menu:Y]="b"
  [pause_menu:Down]="Up"
  [pause_menu:B]="y"
  [pause_menu:Backspace]="p"
  [pause_menu:R]="p"
  [pause_menu:P]="p"
  # P closes the objectives page with the menu; P opens the menu again.
  [pause_menu:Enter]="p p"
  [pause_menu:Space]="p p"
  # The equipment page: back on the menu, its highlight on EQUIPMENT
  # still (P closes the whole menu: back_to_equipment).
  # The question's NO leaves the menu's highlight on QUIT: Enter asks again.
  [pause_question:Backspace]="Return"
  [pause_question:R]="Return"
  [pause_question:Up]="Down"
  [pause_question:Y]="b"
  [equipment:Backspace]="Return"
  [equipment:R]="Return"
  # The pause menu closes again; the cursor goes back up.
  [pickup_menu:P]="p"
  [pickup_menu:B]="y"
)
# A window switch the first press showed: its line -> the line the same key
# pressed again shows.
declare -A switched_back=(
  ["application paused"]="application resumed"
  ["fullscreen on"]="fullscreen off"
  ["frame overlay (port-only) on"]="frame overlay (port-only) off"
  ["port menu (port-only) opened"]="port menu (port-only) closed"
)
# Keys a state's sweep leaves for later: the one that ends the program, and
# the ones that end the state the sweep stands in.
skip_key() {
  case "$1:$2" in
    *:Alt+F4) return 0 ;;
    # They turn the debrief's pages: pressed after the sweep, to its end.
    debrief:Enter | debrief:Space) return 0 ;;
    # The ring's choice starts the mission's play from the centre.
    command_centre:Enter | command_centre:Space) return 0 ;;
    # They answer the question (YES ends the level): NO is Backspace's.
    pause_question:Enter | pause_question:Space) return 0 ;;
    # Enter takes the name and leaves the keyboard: pressed after the sweep.
    keyboard:Enter) return 0 ;;
    # Held for the whole aiming sweep.
    aiming:I | aiming:MouseRight) return 0 ;;
    # Held for the whole sweep with a lock.
    locked:U) return 0 ;;
    # The exit box is ahead: the sweep walks only back and aside.
    # A tap on foot moves the agent a step; aiming and on the map the sweep
    # leaves the way ahead alone.
    aiming:W | aiming:Up | map:W | map:Up | locked:W | locked:Up) return 0 ;;
    # Held for the whole sweep of the weapon select; letting go ends it.
    weapon_select:Z | weapon_select:W | weapon_select:Up) return 0 ;;
    pickup_menu:W | pickup_menu:Up) return 0 ;;
  esac
  return 1
}

# Whether the crate's pickup menu is open: the log's last menu built comes
# after its last menu freed.
pickup_menu_open() {
  local built freed
  built=$(grep -nF 'pickup menu: 0036b180(0xb8' "$log" | tail -n 1 | cut -d: -f1)
  freed=$(grep -nF 'pickup menu: 00100740 frees the menu' "$log" | tail -n 1 | cut -d: -f1)
  ((${built:-0} > ${freed:-0}))
}
reopen_pickup_menu() {
  pickup_menu_open && return 0
  press r "pickup menu: 0036b180(0xb8"
  printf 'pickup_menu\tR\ttriangle\topened again\t%s\n' \
    "$(grep -F 'pickup menu: 0036b180(0xb8' "$log" | tail -n 1)" >>"$report"
}

report="$work/sweep.txt"
: >"$report"
failed=0
complain() { echo "button_sweep: FAILED: $*" >&2; echo "FAILED: $*" >>"$report"; failed=1; }

# Presses every key of one state's table (STATE is the table's name, WHERE
# the screen of it the sweep stands on) and compares each with its row.
sweep() {
  local where="$1" heading="$2" keys button does key xdo before after new
  local state="${where%@*}"
  # The keys of a row that acts: a key of two rows (the menus' and the
  # play keys both press a GUI page's buttons) may act by the other one.
  local -A acting=()
  while IFS=$'\t' read -r keys button does; do
    [[ "$does" == "does nothing here"* ]] && continue
    IFS=',' read -ra list <<<"$keys"
    for key in "${list[@]}"; do acting[${key# }]=1; done
  done < <(table_rows "$heading")
  while IFS=$'\t' read -r keys button does; do
    [[ "$keys" == "(no key)" ]] && continue
    IFS=',' read -ra list <<<"$keys"
    for key in "${list[@]}"; do
      key="${key# }"
      skip_key "$where" "$key" && continue
      xdo="$(xdo_of "$key")"
      before=$(lines)
      local want="${expect[$where:$button]:-${expect[$state:$button]:-}}"
      [[ "$key" == MouseWheel ]] && want="(the wheel)"
      [[ "$does" == "does nothing here"* ]] && want=""
      local refused="${forbid[$where:$key]:-${forbid[$state:$key]:-}}"
      focus
      # Fire and reload are held until their line comes (a shot waits for
      # the weapon to be ready), then let go; any other key is tapped (a
      # held Select would open the weapon select, a held menu key repeat).
      local hold="" held=""
      [[ -n "$want" && ("$button" == square || "$button" == r3) ]] && held=1
      case "$xdo" in
        key\ *+*) xdotool key --delay 60 "${xdo#key }" ;;
        key\ *)
          if [[ -n "$held" ]]; then
            hold=key
            xdotool keydown "${xdo#key }"
          else
            xdotool key --delay 60 "${xdo#key }"
          fi ;;
        click\ *)
          if [[ -n "$held" ]]; then
            hold=click
            xdotool mousedown "${xdo#click }"
          else
            xdotool click "${xdo#click }"
          fi ;;
        # The wheel acts in the orbit camera only: C takes it there and back.
        wheel) xdotool key c; sleep 0.5; xdotool click 4 click 5; sleep 0.5; xdotool key c ;;
      esac
      if [[ -n "$want" ]]; then
        local waited=0
        # Only whole lines count: the log is written in blocks, and a line
        # cut at a block's end is not yet among the row's lines below.
        while ((waited < 80)) && ! whole_lines_since "$before" | grep -qF -- "$want"; do
          alive || break
          sleep 0.25
          waited=$((waited + 1))
        done
      else
        sleep 1.5
      fi
      case "$hold" in
        key) xdotool keyup "${xdo#key }"; sleep 0.5 ;;
        click) xdotool mouseup "${xdo#click }"; sleep 0.5 ;;
      esac
      alive || { complain "$where: $key ($button) ended the program"; return 1; }
      find_window || { complain "$where: $key ($button) lost the window"; return 1; }
      after=$(lines)
      # (A key refused says so: "not opened" is no reaction; nor is an NPC's
      # shot, a guard firing back at the player on its own.)
      new="$(sed -n "$((before + 1)),${after}p" "$log" | grep -E -- "$reaction" | grep -v "not opened" |
        grep -vE -- "$(npc_fire)" | head -n 3 | tr '\n' '|')"
      printf '%s\t%s\t%s\t%s\t%s\n' "$where" "$key" "$button" "$does" "${new:-(no reaction)}" >>"$report"
      if [[ -n "$want" ]]; then
        [[ "$new" == *"$want"* ]] || sed -n "$((before + 1)),${after}p" "$log" | grep -qF -- "$want" ||
          complain "$where: $key ($button) should $does: no \"$want\" in the log"
      elif [[ "$does" == "does nothing here"* && -n "$new" && -z "${acting[$key]:-}" ]]; then
        complain "$where: $key ($button) does nothing here by the table, but the log says: $new"
      fi
      if [[ -n "$refused" ]] && sed -n "$((before + 1)),${after}p" "$log" | grep -qF -- "$refused"; then
        complain "$where: $key ($button) should $does, but the log says: $(sed -n "$((before + 1)),${after}p" "$log" |
          grep -F -- "$refused" | head -n 1)"
      fi
      # Esc pauses the whole program and F11 takes the full screen: the same
      # key again gives the window back as it was.
      case "$state:$key" in
        # On the keyboard Esc cancels the name: Shift held opens it again.
        keyboard:Esc) hold Shift_L "state 0x2 KEYBOARD" ;;
        equipment:P) back_to_equipment ;;
        # The view keys, F3 and F7 alike take the same key to go back,
        # which the log shows where the first press showed its switch; the
        # second press is held to the row's refusals too (an Alt+Enter back
        # to the window must not choose either).
        *:Esc | *:Pause | *:F11 | *:Alt+Enter | *:F3 | *:F7 | *:C | *:L | *:O)
          local again undone="" seen_undone=0 switch
          again=$(lines)
          for switch in "${!switched_back[@]}"; do
            sed -n "$((before + 1)),${after}p" "$log" | grep -qF -- "$switch" && undone="${switched_back[$switch]}"
          done
          [[ -n "$undone" ]] && seen_undone=$(count_of "$undone")
          focus; xdotool key --delay 60 "${xdo#key }"
          if [[ -n "$undone" ]]; then
            wait_for_more "$undone" "$seen_undone"
            sleep 0.5
          else
            sleep 1
          fi
          if [[ -n "$refused" ]] && tail -n +"$((again + 1))" "$log" | grep -qF -- "$refused"; then
            complain "$where: $key ($button) pressed again to go back, but the log says: $(tail -n +"$((again + 1))" "$log" |
              grep -F -- "$refused" | head -n 1)"
          fi ;;
      esac
      local undo="${back[$where:$key]:-${back[$state:$key]:-}}"
      if [[ -n "$undo" ]]; then
        focus
        # A key at a time, each read in frames of its own.
        for k in $undo; do
          xdotool key --delay 60 "$k"
          sleep 0.5
        done
        sleep 1
      fi
      # A key that closed the pickup menu (its Triangle, a take) is followed
      # by Triangle again, in the crate's reach, for the next key.
      [[ "$state" == pickup_menu ]] && reopen_pickup_menu
      # The next key waits out the roll (about a second), as a person does:
      # a fire key pressed in the roll and held fires nothing after it.
      if [[ "$state" == pickup_menu ]] && sed -n "$((before + 1)),${after}p" "$log" | grep -q '^Roll at frame'; then
        sleep 3
      fi
    done
  done < <(table_rows "$heading")
}

if [[ "$shard" == fall ]]; then
  wait_for "Host window (port-only): level FALLLVL play: window"
else
  wait_for "Front end: frame"
fi
find_window || fail "the game's window was never shown"
if [[ "$shard" == fall ]]; then
  # The guard comes to life high over the field and falls to its death:
  # every on-foot key is pressed after it, and none ends the level.
  wait_for "Death at frame"
  grep -F "Fall damage at frame" "$log" | head -n 1 >>"$report"
  grep -F "Death at frame" "$log" | head -n 1 >>"$report"
  sleep 1
  step_out_of_reach
  sweep "on_foot" "On foot in a level"
  grep -qF "RequestLevelEnd" "$log" && complain "fall: a key ended the level"
elif [[ "$shard" == front ]]; then
  wait_for "focus newagent"
  # The title's own opening sounds can come frames after its focus on a
  # loaded machine: a key pressed before them would be blamed for them.
  wait_for "play GS_PAGE_OPEN"
  sleep 0.5
  sweep "menus@title" "In the menus"
  # Every key that left the title came back to it: a stray choice would
  # otherwise send the rest of the sweep down another screen.
  screen="$(grep -F "state 0x2 " "$log" | tail -n 1)"
  [[ "$screen" == *"state 0x2 TITLESCR"* ]] || fail "the title's sweep ended on another screen: $screen"
  press Down "focus loadagent"
  press Return "state 0x2 AGENTOPN"
  press Return "state 0x2 ONOFFSEL"
  press Return "state 0x2 CMDCENTR"
  sweep "command_centre" "In the command centre"
elif [[ "$shard" == keyboard ]]; then
  # New agent, then Shift held opens the keyboard for the agent's name.
  wait_for "focus newagent"
  press Return "state 0x2 AGENTNEW"
  wait_for "agent model:"
  hold Shift_L "state 0x2 KEYBOARD"
  sweep "keyboard" "On the on-screen keyboard"
  # Enter takes the name typed, as its row says (Esc, pressed last in the
  # sweep, cancelled what was typed before it).
  press a "the on-screen keyboard takes 1 typed key"
  press Return "agent name '"
else
  wait_for "focus newagent"
  press Down "focus loadagent"
  press Return "state 0x2 AGENTOPN"
  press Return "state 0x2 ONOFFSEL"
  press Return "state 0x2 CMDCENTR"
  press q "play GS_LEVEL_SELECT"
  press Return "focus play_mission"
  press Return "Front end: level load"
  wait_for "Host window (port-only): level TRAINING play: window"
  sleep 3
  find_window || fail "the level's window was not shown"
  # (The states whose rows fire: the pause menu's and the debrief's do not.)
  [[ "$shard" == level || "$shard" == select || "$shard" == lock || "$shard" == pickup ]] && infinite_health
  [[ "$shard" == level || "$shard" == select || "$shard" == lock ]] && step_out_of_reach
fi
if [[ "$shard" == level ]]; then
  sweep "on_foot" "On foot in a level"
  # The on-foot rows walk, step and roll the agent, which can end them in the
  # crate's reach, where the pick-up menu would take the aim view's and the
  # map's keys: the agent steps out of it again first.
  step_out_of_reach
  focus
  xdotool keydown i
  sleep 1
  sweep "aiming" "Aiming (L1 held)"
  focus
  xdotool keyup i
  sleep 1
  focus
  seen=$(count_of "HUD map")
  xdotool key --delay 60 z
  wait_for_more "HUD map" "$seen"
  sweep "map" "On the map (Select)"
  # Z held on the map: the map closes for the weapon strip; held on foot,
  # the strip opens and no map under it. Letting go takes the item shown.
  for where in map on_foot; do
    focus
    selects=$(count_of "Weapon select opened at frame")
    maps=$(count_of "0026dbc0: the HUD map opened")
    closes=$(count_of "the map closes for it")
    xdotool keydown z
    wait_for_more "Weapon select opened at frame" "$selects"
    xdotool keyup z
    sleep 1
    alive || { complain "$where: Z (select) held ended the program"; break; }
    (($(count_of "0026dbc0: the HUD map opened") == maps)) || complain "$where: Z (select) held opened the map"
    if [[ "$where" == map ]]; then
      (($(count_of "the map closes for it") > closes)) || complain "map: Z (select) held left the map over the strip"
    fi
    printf '%s\tZ held\tselect\tthe weapon select\t%s\n' "$where" \
      "$(grep -F "Weapon select opened at frame" "$log" | tail -n 1)" >>"$report"
  done
elif [[ "$shard" == select ]]; then
  # Z held, the weapon select up: every other key of its table pressed
  # under it, and letting go takes the item shown.
  focus
  selects=$(count_of "Weapon select opened at frame")
  xdotool keydown z
  wait_for_more "Weapon select opened at frame" "$selects"
  sleep 0.5
  sweep "weapon_select" "In the weapon select (Select held)"
  focus
  xdotool keyup z
  sleep 1
  alive || complain "weapon_select: Z (select) let go ended the program"
elif [[ "$shard" == lock ]]; then
  # R1 held: the lock stays on while every other key of the on-foot table
  # is pressed. The sweep starts once the reticle has closed in on the guard
  # ahead, as a person waits to see it (on a loaded machine, or under Wine,
  # that takes longer than any fixed pause).
  focus
  locks=$(count_of "HUD lock-on at frame")
  settled=$(count_of "HUD lock settled at frame")
  xdotool keydown u
  wait_for_more "HUD lock-on at frame" "$locks"
  wait_for_more "HUD lock settled at frame" "$settled"
  sweep "locked" "On foot in a level"
  focus
  xdotool keyup u
  sleep 1
elif [[ "$shard" == pause ]]; then
  # The pause menu, its highlight on its first entry, whose page the
  # made-up disc lacks; then the equipment page, its fourth.
  press p "stream open 'INGAMENU.GUI'"
  sweep "pause_menu" "In the pause menu (Start)"
  for _ in 1 2 3; do press Down "play GS_SELECT"; done
  press Return "stream open 'EQUIPNT.GUI'"
  sweep "equipment" "On the pause menu's equipment page"
  press p "00131470(0)"
  # The QUIT question: the menu again, Down to its seventh entry and Enter.
  # Its YES and NO stand one over the other: Up and Down move between
  # them, Left and Right nothing. Backspace answers NO, back on the menu.
  press p "00131470(1)"
  for _ in 1 2 3 4 5 6; do press Down "play GS_SELECT"; done
  press Return "play GS_POPUP"
  sweep "pause_question" "In the pause menu's QUIT question"
  press BackSpace "play GS_"
  press p "00131470(0)"
elif [[ "$shard" == pickup ]]; then
  # The player starts in the crate's pickup box: Triangle opens its menu.
  press r "pickup menu: 0036b180(0xb8"
  sleep 1.5
  # Its capture, which check_pickup_menu.py reads with the log.
  if command -v import >/dev/null; then shot pickup_menu; else echo "button_sweep: no import: the pickup menu is not captured" >&2; fi
  sweep "pickup_menu" "In a crate's pickup menu (R in its reach)"
  # Up from the second entry: the cursor goes back to the first.
  reopen_pickup_menu
  press b "pickup menu: sound GS_SELECT"
  # The highlight on the second entry, which check_pickup_menu.py looks for.
  sleep 0.5
  command -v import >/dev/null && shot pickup_menu_down
  press y "pickup menu: sound GS_SELECT"
  printf 'pickup_menu\tB, then Y\tdown, up\tthe next entry and back\t%s\n' \
    "$(grep -F 'pickup menu: sound GS_SELECT' "$log" | tail -n 1)" >>"$report"
  grep -qF "RequestLevelEnd" "$log" && complain "pickup: a key ended the level"
  # Space took the crate's gun: the take's notice on the ticker names it
  # before "Pick up", as a person reads it (a gun without a name text on
  # the disc reads " Pick up").
  # (The Windows program ends its lines with a carriage return.)
  grep -qE '^HUD notice at frame [0-9]+ \(00242b00 ticker\): [^ ].* Pick up'$'\r''?$' "$log" ||
    complain "pickup: no take's notice names what was taken: $(grep -E '^HUD notice at frame' "$log" | tr '\n' '|')"
  grep -qF 'is not in the string pools' "$log" &&
    complain "pickup: a text of the menu is missing from the disc: $(grep -F 'is not in the string pools' "$log" | head -n 3 | tr '\n' '|')"
elif [[ "$shard" == debrief ]]; then
  # Into the exit box ahead, which ends the level.
  focus
  xdotool keydown w
  wait_for "RequestLevelEnd"
  xdotool keyup w
  wait_for "Debrief page at debrief frame"
  centres=$(count_of "state 0x2 CMDCENTR")
  sweep "debrief" "On the debrief"
  # Enter and Space (cross) turn the pages; after the last the command
  # centre comes back, as the row says.
  keys=(Return space)
  for turn in $(seq 0 11); do
    grep -qF "Front end: resumed after the level end" "$log" && break
    pages=$(count_of "Debrief page at debrief frame")
    focus
    xdotool key --delay 60 "${keys[turn % 2]}"
    for _ in $(seq 80); do
      (($(count_of "Debrief page at debrief frame") > pages)) && break
      grep -qF "Front end: resumed after the level end" "$log" && break
      alive || break
      sleep 0.25
    done
    alive || { complain "debrief: ${keys[turn % 2]} (cross) ended the program"; break; }
    printf 'debrief\t%s\tcross\tthe next page\t%s\n' "${keys[turn % 2]}" \
      "$(grep -F "Debrief page at debrief frame" "$log" | tail -n 1)" >>"$report"
  done
  wait_for "Front end: resumed after the level end"
  wait_for_more "state 0x2 CMDCENTR" "$centres"
fi
# Alt+F4, last, ends the game as its row says.
alive || complain "the game ended during the sweep"
focus
xdotool key --delay 60 alt+F4
for _ in $(seq 120); do alive || break; sleep 0.25; done
alive && complain "Alt+F4 did not end the game"
game_pid=""
cat "$report"
((failed == 0)) && echo "button_sweep: the $shard sweep passed"
exit "$failed"
