#!/bin/sh
# usbi2c-cli.exe under Wine against the Linux usbi2c-cli, for the same command
# lines: the same standard output and error (carriage returns aside) and the
# same exit status; the Windows standard output ends its lines with CR LF, as
# a console's text does. Then what only Windows says: its device paths.
# Usage: cli_sim_compare.sh LINUX_CLI WINDOWS_CLI WINE_SESSION_DIR
set -eu

linux=$1
windows=$2
session=$3
here=$(cd "$(dirname "$0")" && pwd)
wine_session="$here/../../scripts/wine-session.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
cases=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

run_windows() {
  sh "$wine_session" "$session" run "$windows" "$@"
}

compare() {
  cases=$((cases + 1))
  set +e
  "$linux" "$@" >"$work/l.out" 2>"$work/l.err"
  lstatus=$?
  run_windows "$@" >"$work/w.out" 2>"$work/w.err"
  wstatus=$?
  set -e
  tr -d '\r' <"$work/w.out" >"$work/w.out.lf"
  tr -d '\r' <"$work/w.err" >"$work/w.err.lf"
  label="usbi2c-cli $*"
  [ "$lstatus" = "$wstatus" ] || fail "$label: exit status $wstatus on Windows, $lstatus on Linux"
  cmp -s "$work/l.out" "$work/w.out.lf" ||
    { fail "$label: standard output differs"; diff "$work/l.out" "$work/w.out.lf" || true; }
  cmp -s "$work/l.err" "$work/w.err.lf" ||
    { fail "$label: standard error differs"; diff "$work/l.err" "$work/w.err.lf" || true; }
  # Every line of standard output ends with CR LF.
  if [ -s "$work/w.out" ]; then
    bare=$(sed -n '/\r$/!p' "$work/w.out" | wc -l)
    [ "$bare" -eq 0 ] || fail "$label: $bare output lines end without CR LF"
  fi
}

compare --version
compare --help
compare read --help
compare
compare frobnicate
compare --bogus list
compare --sim list
compare --sim detect
compare --sim detect --list
compare --sim -a detect
compare --sim check 0x50
compare --sim check 0x51
compare --sim check 0x02
compare --sim read 0x50 16
compare --sim read 0x50 0
compare --sim read 0x51 4
compare --sim write 0x50 0x00 1 2 3
compare --sim write 0x50 0x100
compare --sim get 0x48 0 2
compare --sim get 0x20 0
compare --sim set 0x20 0 1 2 3
compare --sim dump 0x50
compare --sim dump 0x51
compare --sim clock
compare --sim clock 400000
compare --sim clock 100
compare --sim clock fast
compare --sim check
compare --sim --device
compare --sim list extra
# No bridge on this machine: the system's own backends find none.
compare list
compare check 0x50

# A Windows device path that is not there: refused with the system's words,
# never with udev advice.
cases=$((cases + 1))
path='\\?\hid#vid_19d1&pid_000a#0&0&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}'
set +e
run_windows --device "$path" check 0x50 >"$work/d.out" 2>"$work/d.err"
status=$?
set -e
[ "$status" = 3 ] || fail "--device with a missing path: exit status $status, not 3"
grep -qF "cannot open $path (" "$work/d.err" || { fail "--device: no 'cannot open' line"; cat "$work/d.err"; }
if grep -q udev "$work/d.err"; then fail "--device: udev advice on Windows"; fi

echo "$cases command lines, $failures failures"
[ "$failures" -eq 0 ]
