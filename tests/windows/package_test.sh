#!/bin/sh
# Builds the Windows packages from a configured and built tree and checks
# them: the ZIP holds exactly the programs, the README and the licence; each
# program is a Windows executable of the build's architecture that needs no
# DLL beside it; the unpacked usbi2c-cli.exe runs; the NSIS installer installs
# the same files under Wine and its uninstaller removes them again.
# Usage: package_test.sh BUILD_DIR VERSION ARCH WINE_SESSION_DIR [--program NAME]...
# ARCH is win64 or win32.
set -eu

build=$1
version=$2
arch=$3
session=$4
shift 4
programs=""
while [ $# -gt 0 ]; do
  case "$1" in
    --program) programs="$programs $2"; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
here=$(cd "$(dirname "$0")" && pwd)
wine_session="$here/../../scripts/wine-session.sh"
case $arch in
  win64) machine="x86-64"; triple=x86_64-w64-mingw32 ;;
  win32) machine="Intel 80386"; triple=i686-w64-mingw32 ;;
  *) echo "unknown ARCH $arch" >&2; exit 2 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

name="usbi2c-$version-$arch"
# Each generator strips its own copy of the programs; with a fixed time the
# copies are the same bytes, so the installed files can be compared with the
# ZIP's.
export SOURCE_DATE_EPOCH=1700000000
for generator in ZIP NSIS; do
  cpack -G $generator --config "$build/CPackConfig.cmake" -B "$work/out" \
    >"$work/cpack-$generator.log" 2>&1 ||
    { cat "$work/cpack-$generator.log" >&2; fail "cpack -G $generator failed"; }
done
[ -f "$work/out/$name.zip" ] || fail "no $name.zip: $(ls "$work/out")"
[ -f "$work/out/$name.exe" ] || fail "no installer $name.exe: $(ls "$work/out")"

expected="LICENSE.txt README.md"
for p in $programs; do expected="$expected $p.exe"; done
expected=$(echo $expected | tr ' ' '\n' | sort)

# The ZIP: one folder with exactly the expected files.
unzip -q "$work/out/$name.zip" -d "$work/zip"
[ "$(ls "$work/zip")" = "$name" ] || fail "the ZIP's top level is not $name/: $(ls "$work/zip")"
found=$(cd "$work/zip/$name" && find . -type f | sed 's|^\./||' | sort)
[ "$found" = "$expected" ] || fail "ZIP holds
$found
expected
$expected"
cmp -s "$work/zip/$name/LICENSE.txt" "$here/../../LICENSE" || fail "LICENSE.txt is not the licence"

# Each program alone: only DLLs that come with Windows.
for p in $programs; do
  exe="$work/zip/$name/$p.exe"
  file -b "$exe" | grep -q "PE32.*$machine" || fail "$p.exe is not a $arch program: $(file -b "$exe")"
  dlls=$($triple-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  for dll in $dlls; do
    case $dll in
      kernel32.dll|user32.dll|gdi32.dll|comctl32.dll|shell32.dll|advapi32.dll|\
      setupapi.dll|hid.dll|msvcrt.dll|api-ms-win-*) ;;
      *) fail "$p.exe needs $dll, which does not come with Windows" ;;
    esac
  done
done

if [ "$arch" = win32 ]; then
  echo "packages checked; the 32-bit programs are not run here"
  exit 0
fi

# The unpacked companion runs, with the console's line endings.
out=$(sh "$wine_session" "$session" run "$work/zip/$name/usbi2c-cli.exe" --version | od -An -c)
want=$(printf 'usbi2c-cli %s\r\n' "$version" | od -An -c)
[ "$out" = "$want" ] || fail "usbi2c-cli.exe --version printed: $out"

# The installer, silent, into a folder of the prefix; then its uninstaller.
target="C:\\usbi2c-package-test"
installed="$session/prefix/drive_c/usbi2c-package-test"
rm -rf "$installed"
sh "$wine_session" "$session" run "$work/out/$name.exe" /S "/D=$target" ||
  fail "the installer failed"
for f in $expected; do
  cmp -s "$installed/$f" "$work/zip/$name/$f" || fail "the installer did not install $f as the ZIP has it"
done
[ -f "$installed/Uninstall.exe" ] || fail "no uninstaller"
# _? runs the uninstaller in place, so the call returns when it is done.
sh "$wine_session" "$session" run "$installed/Uninstall.exe" /S "_?=$target" ||
  fail "the uninstaller failed"
for f in $expected; do
  [ ! -e "$installed/$f" ] || fail "the uninstaller left $f"
done
rm -rf "$installed"
echo "packages checked: $(echo $expected | wc -w) files in the ZIP and through the installer"
