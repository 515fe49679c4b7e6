#!/bin/sh
# Stages the kernel driver's source with its dkms.conf under
# /usr/src/usbi2c-VERSION and builds the DKMS package from it with dpkg-deb.
#   build_deb.sh KERNEL_SOURCE_DIR CONFIGURED_DIR OUT_DEB
# CONFIGURED_DIR holds dkms.conf, control, postinst, prerm, copyright and
# changelog.
set -eu

source=${1:?usage: build_deb.sh KERNEL_SOURCE_DIR CONFIGURED_DIR OUT_DEB}
conf=${2:?usage: build_deb.sh KERNEL_SOURCE_DIR CONFIGURED_DIR OUT_DEB}
out=${3:?usage: build_deb.sh KERNEL_SOURCE_DIR CONFIGURED_DIR OUT_DEB}

version=$(sed -n 's/^Version: //p' "$conf/control")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

src="$stage/usr/src/usbi2c-$version"
doc="$stage/usr/share/doc/usbi2c-dkms"
mkdir -p "$src" "$doc" "$stage/DEBIAN"
cp "$source"/Kbuild "$source"/Makefile "$source"/*.c "$source"/*.h "$conf/dkms.conf" "$src"/
cp "$conf/copyright" "$doc/copyright"
gzip -9n -c "$conf/changelog" > "$doc/changelog.gz"
cp "$conf/control" "$conf/postinst" "$conf/prerm" "$stage/DEBIAN"/
echo "Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)" >> "$stage/DEBIAN/control"
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
chmod 755 "$stage/DEBIAN/postinst" "$stage/DEBIAN/prerm"

mkdir -p "$(dirname "$out")"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$out" >/dev/null
echo "built $out"
