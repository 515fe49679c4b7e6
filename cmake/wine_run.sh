#!/bin/sh
# wine_run.sh PREFIX PROGRAM [ARGS...]: runs a Windows program under Wine with
# a persistent Wine server, on an Xvfb display of its own, and stops both at
# the end so nothing holds the caller's output open.
set -u
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displayfile" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$displayfile")"
rm -f "$displayfile"

mkdir -p "$prefix"
wineserver -p
[ -f "$prefix/system.reg" ] || wineboot -i >/dev/null 2>&1
wine "$@"
status=$?
wineserver -k
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $status
