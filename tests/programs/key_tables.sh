# The key tables of docs/playing.md as the button sweeps read them
# (sourced by button_sweep.sh and button_sweep_lan.sh, which set page to
# the page's path): a state's rows, and a table's key name as xdotool
# presses it.

# The rows of one state's table: "keys<TAB>button<TAB>what it does".
table_rows() {
  awk -v heading="### $1" '
    index($0, heading) == 1 { on = 1; next }
    on && /^#/ { exit }
    on && /^\| / && !/^\| keys \|/ && !/^\|---/ {
      n = split($0, cell, " \\| ")
      sub(/^\| /, "", cell[1]); sub(/ \|$/, "", cell[n])
      print cell[1] "\t" cell[2] "\t" cell[3]
    }' "$page"
}

# A table's key name as xdotool presses it: "key NAME", "click N" or
# "wheel" (the wheel up, then down).
xdo_of() {
  case "$1" in
    [A-Z]) echo "key ${1,,}" ;;
    [0-9]) echo "key $1" ;;
    Enter) echo "key Return" ;;
    Space) echo "key space" ;;
    Backspace) echo "key BackSpace" ;;
    Ctrl) echo "key Control_L" ;;
    Pause) echo "key Pause" ;;
    Shift) echo "key Shift_L" ;;
    Esc) echo "key Escape" ;;
    Alt+Enter) echo "key alt+Return" ;;
    Alt+F4) echo "key alt+F4" ;;
    MouseLeft) echo "click 1" ;;
    MouseMiddle) echo "click 2" ;;
    MouseRight) echo "click 3" ;;
    MouseWheel) echo "wheel" ;;
    *) echo "key $1" ;;
  esac
}
