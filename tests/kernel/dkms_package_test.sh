#!/bin/bash
# Builds the DKMS package, unpacks it, checks that it holds the driver's
# source and dkms.conf under /usr/src/usbi2c-VERSION, and builds the module
# from the unpacked files the way DKMS does: the source copied to
# $dkms_tree/usbi2c/VERSION/build, dkms.conf read, its MAKE line run there
# against a kernel build tree (the headers of the guest's kernel).
# bash, as DKMS: dkms.conf sets arrays.
#   dkms_package_test.sh SOURCE_DIR BUILD_DIR ASSETS_DIR VERSION
set -euo pipefail

source=$1 build=$2 assets=$3 version=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

deb="$work/usbi2c-dkms_${version}_all.deb"
sh "$source/packaging/dkms/build_deb.sh" "$source/kernel" "$build/packaging/dkms" "$deb" >/dev/null
[ "$(dpkg-deb -f "$deb" Package)" = usbi2c-dkms ] || fail "package name is not usbi2c-dkms"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not $version"
[ "$(dpkg-deb -f "$deb" Architecture)" = all ] || fail "architecture is not all"
[ "$(dpkg-deb -f "$deb" Depends)" = dkms ] || fail "Depends is not dkms"

root="$work/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"
usr_src="usr/src/usbi2c-$version"
expected="usr/share/doc/usbi2c-dkms/copyright usr/share/doc/usbi2c-dkms/changelog.gz $usr_src/dkms.conf $usr_src/Kbuild $usr_src/Makefile"
for f in "$source"/kernel/*.c "$source"/kernel/*.h; do
  expected="$expected $usr_src/$(basename "$f")"
  cmp -s "$f" "$root/$usr_src/$(basename "$f")" || fail "/$usr_src/$(basename "$f") differs from kernel/"
done
(cd "$root" && find . -type f | sed 's|^\./||' | sort) > "$work/files"
for f in $expected; do echo "$f"; done | sort > "$work/expected"
cmp -s "$work/files" "$work/expected" || { diff "$work/expected" "$work/files" >&2 || true; fail "the package holds other files than expected"; }
for s in postinst prerm; do
  [ -x "$work/control/$s" ] || fail "DEBIAN/$s is missing or not executable"
  sh -n "$work/control/$s" || fail "DEBIAN/$s is not valid sh"
done
grep -q "common.postinst usbi2c $version" "$work/control/postinst" || fail "postinst does not add the module to DKMS"

release=$(sed 's/^vmlinuz-//' "$assets/ready")
kernel_source_dir="$assets/headers/usr/src/linux-headers-$release"
[ -f "$kernel_source_dir/Makefile" ] || fail "no kernel build tree at $kernel_source_dir"
dkms_tree="$work/dkms"
mkdir -p "$dkms_tree/usbi2c/$version"
cp -r "$root/$usr_src" "$dkms_tree/usbi2c/$version/build"
kernelver=$release
# shellcheck disable=SC1091
. "$dkms_tree/usbi2c/$version/build/dkms.conf"
[ "$PACKAGE_NAME" = usbi2c ] && [ "$PACKAGE_VERSION" = "$version" ] || fail "dkms.conf names $PACKAGE_NAME $PACKAGE_VERSION"
[ "${AUTOINSTALL:-}" = yes ] || fail "dkms.conf does not build for new kernels"
(cd "$dkms_tree/usbi2c/$version/build" && eval "${MAKE[0]}") > "$work/make.log" 2>&1 ||
  { cat "$work/make.log" >&2; fail "the MAKE line of dkms.conf failed"; }
module="$dkms_tree/usbi2c/$version/build/${BUILT_MODULE_NAME[0]}.ko"
[ -f "$module" ] || fail "the build left no ${BUILT_MODULE_NAME[0]}.ko"
tr '\0' '\n' < "$module" > "$work/modinfo"
grep -aqx "vermagic=$kernelver .*" "$work/modinfo" || fail "the module is not built for $kernelver"
grep -aqx "license=Dual MIT/GPL" "$work/modinfo" || fail "the module's licence is not Dual MIT/GPL"
grep -aqx "alias=hid:b0003g\*v000019D1p0000000A" "$work/modinfo" || fail "the module does not match 19D1:000A on USB"
echo "package $(basename "$deb"): $(wc -l < "$work/files") files; ${BUILT_MODULE_NAME[0]}.ko built for $kernelver from its dkms.conf"
