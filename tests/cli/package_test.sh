#!/bin/sh
# Builds the Debian package from a configured and built tree, checks it with
# lintian (no errors; warnings are shown), unpacks it and checks that every
# file is where it belongs and that the unpacked usbi2c-cli runs.
# Usage: package_test.sh BUILD_DIR VERSION [--program NAME]...
set -eu

build=$1
version=$2
shift 2
programs=""
while [ $# -gt 0 ]; do
  case "$1" in
    --program) programs="$programs $2"; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack could not build the package"; }
set -- "$work"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one .deb, found: $*"
deb=$1

[ "$(dpkg-deb -f "$deb" Package)" = usbi2c ] || fail "package name is not usbi2c"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libhidapi-hidraw0; do
  case "$depends" in *"$lib"*) ;; *) fail "Depends lacks $lib: $depends" ;; esac
done
# The window is laid out for these faces.
case " $programs " in
  *" usbi2c "*)
    case "$depends" in *"fonts-liberation | fonts-dejavu-extra"*) ;;
      *) fail "Depends lacks the window's font: $depends" ;; esac ;;
esac

command -v lintian >/dev/null || fail "lintian is missing; scripts/install-deps.sh installs it"
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || {
  cat "$work/lintian.log" >&2
  fail "lintian found errors in the package"
}
grep '^[EW]: ' "$work/lintian.log" || true

root="$work/root"
dpkg-deb -x "$deb" "$root"

doc=usr/share/doc/usbi2c
expected="usr/lib/udev/rules.d/70-usbi2c.rules $doc/copyright $doc/changelog.gz"
for p in $programs; do
  expected="$expected usr/bin/$p usr/share/man/man1/$p.1.gz"
done
case " $programs " in
  *" usbi2c "*)
    expected="$expected usr/share/applications/usbi2c.desktop"
    expected="$expected usr/share/icons/hicolor/32x32/apps/usbi2c.png" ;;
esac

for f in $expected; do
  [ -f "$root/$f" ] || fail "missing /$f"
done
for p in $programs; do
  [ -x "$root/usr/bin/$p" ] || fail "/usr/bin/$p is not executable"
done
# Nothing else: no headers, libraries or test programs.
(cd "$root" && find . -type f | sed 's|^\./||' | sort) >"$work/files"
for f in $expected; do echo "$f"; done | sort >"$work/expected"
if ! cmp -s "$work/files" "$work/expected"; then
  diff "$work/expected" "$work/files" >&2 || true
  fail "the package holds other files than expected"
fi

rule='KERNEL=="hidraw*", KERNELS=="0003:19D1:000A.*", TAG+="uaccess"'
grep -vx '#.*' "$root/usr/lib/udev/rules.d/70-usbi2c.rules" | grep -qxF "$rule" ||
  fail "the udev rule is not the expected one"
[ "$(grep -cv '^#' "$root/usr/lib/udev/rules.d/70-usbi2c.rules")" -eq 1 ] ||
  fail "the udev rule file holds more than the one rule"

if [ -f "$root/usr/share/applications/usbi2c.desktop" ]; then
  desktop-file-validate "$root/usr/share/applications/usbi2c.desktop" ||
    fail "the desktop entry does not validate"
  file "$root/usr/share/icons/hicolor/32x32/apps/usbi2c.png" | grep -q 'PNG image data, 32 x 32' ||
    fail "the icon is not a 32 x 32 PNG"
fi
for p in $programs; do
  gzip -t "$root/usr/share/man/man1/$p.1.gz" || fail "man page of $p is not gzip"
  gzip -dc "$root/usr/share/man/man1/$p.1.gz" | head -n 1 | grep -qF "\"usbi2c $version\"" ||
    fail "man page of $p does not carry version $version"
done

# The licence in Debian's machine-readable copyright format.
head -n 1 "$root/$doc/copyright" |
  grep -qxF "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
  fail "the copyright file is not in the machine-readable format"
grep -qxF "License: Expat" "$root/$doc/copyright" || fail "the copyright file names no MIT (Expat) licence"
grep -qxF "Copyright: 2026 usbi2c developers" "$root/$doc/copyright" || fail "the copyright file names no holder"
grep -qxF " Permission is hereby granted, free of charge, to any person obtaining a copy" \
  "$root/$doc/copyright" || fail "the copyright file lacks the licence text"
gzip -dc "$root/$doc/changelog.gz" | head -n 1 | grep -q "^usbi2c ($version) " ||
  fail "the changelog's first entry is not version $version"

out=$("$root/usr/bin/usbi2c-cli" --version) || fail "unpacked usbi2c-cli --version failed"
[ "$out" = "usbi2c-cli $version" ] || fail "unpacked usbi2c-cli --version printed '$out'"
echo "package $(basename "$deb"): $(wc -l <"$work/files") files, Depends: $depends"
