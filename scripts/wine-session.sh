#!/bin/sh
# The Wine session in which the Windows tests of one build tree run.
#   wine-session.sh DIR start                prefix, display, wineserver, wineboot
#   wine-session.sh DIR run PROGRAM ARGS...  PROGRAM under Wine; starts the
#                                            session first when none runs
#   wine-session.sh DIR stop                 wineserver -k, then the display
# DIR holds everything: prefix/ (WINEPREFIX, never the home folder), the logs
# and pids, and session.conf from the build's configure step (WANT_DISPLAY=1
# when a test needs a display: Xvfb is then started before Wine).
#
# The server is started here, detached, persistent for a minute after its last
# program, and warmed up with wineboot: Wine's background services then belong
# to this session and never hold a test's output pipe (ctest would wait for
# them for ever).
set -eu

[ $# -ge 2 ] || { echo "usage: $0 DIR start|run|stop [PROGRAM ARGS...]" >&2; exit 2; }
dir=$1
action=$2
shift 2
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

export WINEPREFIX="$dir/prefix"
export WINEDEBUG=-all
# Nothing offers to download and install .NET or Gecko.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Windows only on the session's own display, never the caller's.
unset DISPLAY

WANT_DISPLAY=0
[ -f "$dir/session.conf" ] && . "$dir/session.conf"

alive() {  # alive PIDFILE NAME: the process in PIDFILE runs and is NAME
  [ -f "$1" ] || return 1
  pid=$(cat "$1")
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null &&
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q "$2"
}

start_display() {
  alive "$dir/xvfb.pid" Xvfb && return 0
  rm -f "$dir/display"
  # -displayfd picks a free display and writes its number when it is ready;
  # -terminate ends Xvfb once Wine's last window client has gone.
  setsid Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 -terminate \
    3>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  tries=0
  while [ ! -s "$dir/display" ]; do
    tries=$((tries + 1))
    [ $tries -le 100 ] || { echo "Xvfb did not start; see $dir/xvfb.log" >&2; exit 1; }
    sleep 0.1
  done
}

start_session() {
  if [ "$WANT_DISPLAY" = 1 ]; then
    start_display
    export DISPLAY=":$(cat "$dir/display")"
  fi
  if ! alive "$dir/server.pid" wineserver; then
    setsid wineserver -f -p60 </dev/null >"$dir/server.log" 2>&1 &
    echo $! >"$dir/server.pid"
  fi
  # Creates the prefix the first time, starts the background services.
  wineboot </dev/null >>"$dir/wineboot.log" 2>&1
}

# One caller at a time brings the session up.
with_lock() {
  exec 9>"$dir/lock"
  flock 9
  "$@"
  flock -u 9
}

ensure_session() {
  alive "$dir/server.pid" wineserver || start_session
}

case $action in
  start)
    with_lock start_session
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    if alive "$dir/xvfb.pid" Xvfb; then kill "$(cat "$dir/xvfb.pid")"; fi
    rm -f "$dir/server.pid" "$dir/xvfb.pid" "$dir/display"
    ;;
  run)
    [ $# -ge 1 ] || { echo "run needs a program" >&2; exit 2; }
    # A 32-bit program under a Wine without 32-bit support exits 0 and prints
    # nothing, which would pass for a test run that found nothing to do.
    case $(file -b "$1") in
      PE32\ *80386*)
        [ -x /usr/lib/wine/wine ] || {
          echo "$1 is a 32-bit Windows program; this Wine runs 64-bit ones only (wine32:i386 is not installed)" >&2
          exit 1
        } ;;
    esac
    with_lock ensure_session
    [ -s "$dir/display" ] && export DISPLAY=":$(cat "$dir/display")"
    case " $* " in
      *" --gtest_filter="*) ;;
      *) exec wine "$@" ;;
    esac
    # One GoogleTest case, as ctest runs it: it passes only with the test
    # runner's own summary of a passed case, never on a silent exit.
    log=$(mktemp)
    status=0
    wine "$@" >"$log" 2>&1 || status=$?
    cat "$log"
    if [ "$status" -eq 0 ] && ! grep -aq '^\[  PASSED  \] [1-9]' "$log"; then
      echo "$1 exited 0 without the test runner's summary of a passed case" >&2
      status=1
    fi
    rm -f "$log"
    exit "$status"
    ;;
  *)
    echo "unknown action '$action'" >&2
    exit 2
    ;;
esac
