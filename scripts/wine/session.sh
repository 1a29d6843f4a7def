#!/usr/bin/env bash
# A private Wine session for running the Windows build's executables:
#   session.sh start BUILD_DIR            start it, leaving BUILD_DIR/wine/session.env
#   session.sh stop BUILD_DIR             stop everything the start began
#   session.sh run BUILD_DIR -- CMD ...   start, run CMD inside it, stop (even when
#                                         CMD fails); exits with CMD's status
# TOVIK_WINE_DISPLAY=:N takes display N instead of the first free one;
# TOVIK_WINE_SCREEN=WxHxD sizes its screen (1280x720x24 unless set).
# A session is an Xvfb display, a PulseAudio server with a null sink (without an
# audio device XAudio2's mastering voice crashes Wine), a fresh WINEPREFIX under
# BUILD_DIR/wine and one persistent wineserver. Nothing outside BUILD_DIR/wine is
# touched, so several sessions (other build folders, other users) can run at once.
set -euo pipefail

usage() {
  echo "usage: session.sh start|stop BUILD_DIR | session.sh run BUILD_DIR -- COMMAND [ARGS...]" >&2
  exit 2
}

(($# >= 2)) || usage
action="$1"
build_dir="$2"
shift 2
mkdir -p "$build_dir"
build_dir="$(cd "$build_dir" && pwd)"
session_dir="$build_dir/wine"
env_file="$session_dir/session.env"

wine_bin="${TOVIK_WINE:-/usr/lib/wine/wine64}"
wineserver_bin="${TOVIK_WINESERVER:-/usr/lib/wine/wineserver}"

log() { echo "wine session: $*" >&2; }

# Waits up to `seconds` for `test_command` to succeed.
wait_for() {
  local seconds="$1"; shift
  local tries=$((seconds * 10))
  while ((tries-- > 0)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# True when PID is alive and its command line contains NAME, so a stale file
# never makes us signal a process someone else owns now.
is_our_process() {
  local pid="$1" name="$2"
  [[ -n "$pid" && -r "/proc/$pid/cmdline" ]] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q -- "$name"
}

stop_process() {
  local pid="$1" name="$2"
  is_our_process "$pid" "$name" || return 0
  kill "$pid" 2>/dev/null || true
  if ! wait_for 5 bash -c "! kill -0 $pid 2>/dev/null"; then
    kill -9 "$pid" 2>/dev/null || true
  fi
}

stop_session() {
  local TOVIK_WINE_XVFB_PID="" TOVIK_WINE_PULSE_PID=""
  if [[ -f "$env_file" ]]; then
    # shellcheck disable=SC1090
    source "$env_file"
  fi
  if [[ -d "$session_dir/prefix" ]]; then
    WINEPREFIX="$session_dir/prefix" "$wineserver_bin" -k 2>/dev/null || true
    WINEPREFIX="$session_dir/prefix" timeout 20 "$wineserver_bin" -w 2>/dev/null || true
  fi
  stop_process "${TOVIK_WINE_PULSE_PID:-}" pulseaudio
  stop_process "${TOVIK_WINE_XVFB_PID:-}" Xvfb
  rm -f "$env_file"
  # The prefix is 700 MB of Wine's own files that no later start reuses (a
  # start makes its prefix anew): a LAN road's joiner session left one in
  # each road's folder, 3.5 GB of the disk the cross build's tests need.
  rm -rf "$session_dir/prefix"
}

start_session() {
  # Whatever an earlier session left behind (an interrupted run, a crashed
  # shell) goes first, its wineserver included.
  stop_session
  rm -rf "$session_dir"
  mkdir -p "$session_dir/home" "$session_dir/pulse" "$session_dir/prefix"
  chmod 700 "$session_dir/pulse"

  # The display comes first: a wineserver first started without one breaks
  # windows and Direct3D for the rest of its life. -noreset: the server would
  # otherwise reset each time its last client leaves, and a program connecting
  # during the reset fails to open its display.
  # TOVIK_WINE_DISPLAY (":N") takes that display, for a machine whose users
  # share the numbers out; otherwise Xvfb picks a free one itself.
  local screen="${TOVIK_WINE_SCREEN:-1280x720x24}"
  [[ "$screen" =~ ^[1-9][0-9]{2,4}x[1-9][0-9]{2,4}x(8|16|24)$ ]] ||
    { log "TOVIK_WINE_SCREEN is not WIDTHxHEIGHTxDEPTH (such as 1280x720x24): $screen"; return 1; }
  if [[ -n "${TOVIK_WINE_DISPLAY:-}" ]]; then
    [[ "$TOVIK_WINE_DISPLAY" =~ ^:[0-9]+$ ]] || { log "TOVIK_WINE_DISPLAY is not :N: $TOVIK_WINE_DISPLAY"; return 1; }
    Xvfb "$TOVIK_WINE_DISPLAY" -screen 0 "$screen" -nolisten tcp -noreset \
      >"$session_dir/xvfb.log" 2>&1 </dev/null &
    local xvfb_pid=$!
    # The server is up once its socket is there.
    wait_for 15 test -S "/tmp/.X11-unix/X${TOVIK_WINE_DISPLAY#:}" && echo "${TOVIK_WINE_DISPLAY#:}" >"$session_dir/display"
  else
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$session_dir/display" \
      >"$session_dir/xvfb.log" 2>&1 </dev/null &
    local xvfb_pid=$!
  fi
  echo "TOVIK_WINE_XVFB_PID=$xvfb_pid" >"$env_file"
  if ! wait_for 15 test -s "$session_dir/display"; then
    log "Xvfb did not start (see $session_dir/xvfb.log)"
    return 1
  fi
  local display
  display=":$(tr -d '[:space:]' <"$session_dir/display")"

  HOME="$session_dir/home" XDG_RUNTIME_DIR="$session_dir/pulse" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
    -L "module-null-sink sink_name=tovik_null" \
    -L "module-native-protocol-unix socket=$session_dir/pulse/native auth-anonymous=1" \
    >"$session_dir/pulseaudio.log" 2>&1 </dev/null &
  local pulse_pid=$!
  echo "TOVIK_WINE_PULSE_PID=$pulse_pid" >>"$env_file"
  if ! wait_for 15 test -S "$session_dir/pulse/native"; then
    log "PulseAudio did not start (see $session_dir/pulseaudio.log)"
    return 1
  fi

  cat >>"$env_file" <<ENV
export DISPLAY='$display'
export PULSE_SERVER='unix:$session_dir/pulse/native'
export HOME='$session_dir/home'
export WINEPREFIX='$session_dir/prefix'
export WINEDEBUG='-all'
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
export TOVIK_WINE='$wine_bin'
ENV
  (
    # shellcheck disable=SC1090
    source "$env_file"
    # One persistent server for the whole session: each test then starts in
    # a fraction of a second instead of bringing up a new server.
    "$wineserver_bin" -p &&
      "$wine_bin" wineboot -i >"$session_dir/wineboot.log" 2>&1 &&
      # A crash prints its backtrace and ends instead of waiting on a dialog.
      "$wine_bin" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
        >>"$session_dir/wineboot.log" 2>&1
  ) || { log "the Wine prefix could not be made (see $session_dir/wineboot.log)"; return 1; }
  log "ready on display $display with prefix $session_dir/prefix"
}

case "$action" in
  start)
    (($# == 0)) || usage
    # A failed start takes down what it had started.
    start_session || { stop_session; exit 1; }
    ;;
  stop)
    (($# == 0)) || usage
    stop_session
    ;;
  run)
    [[ "${1:-}" == "--" ]] || usage
    shift
    (($# >= 1)) || usage
    trap 'stop_session' EXIT
    trap 'exit 130' INT TERM
    start_session || exit 1
    status=0
    (
      # shellcheck disable=SC1090
      source "$env_file"
      exec "$@"
    ) || status=$?
    exit "$status"
    ;;
  *)
    usage
    ;;
esac
