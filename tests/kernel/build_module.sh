#!/bin/sh
# Builds the bridge's kernel module out of tree against the headers of the
# guest's kernel that fetch_assets.sh unpacked, in a copy of its sources (the
# source folder stays clean). The module is OUT_DIR/hid-usbi2c.ko.
#   build_module.sh ASSETS_DIR SOURCE_DIR OUT_DIR
set -eu

assets=${1:?usage: build_module.sh ASSETS_DIR SOURCE_DIR OUT_DIR}
source=${2:?usage: build_module.sh ASSETS_DIR SOURCE_DIR OUT_DIR}
out=${3:?usage: build_module.sh ASSETS_DIR SOURCE_DIR OUT_DIR}

[ -f "$assets/ready" ] || { echo "build_module: no kernel assets in $assets; the test kernel_assets fetches them" >&2; exit 1; }
release=$(sed 's/^vmlinuz-//' "$assets/ready")
kdir="$assets/headers/usr/src/linux-headers-$release"
[ -f "$kdir/Makefile" ] || { echo "build_module: no kernel build tree at $kdir" >&2; exit 1; }
# The kernel's own build names its compiler (gcc-12 for Debian 12's kernel).
cc=$(sed -n 's/^CC = .*\$(CROSS_COMPILE)//p' "$kdir/.kernelvariables" 2>/dev/null || true)
[ -z "$cc" ] || command -v "$cc" >/dev/null ||
  { echo "build_module: the kernel is built with $cc, which is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
cp "$source"/Kbuild "$source"/Makefile "$source"/*.c "$source"/*.h "$out"/
make -C "$out" KDIR="$kdir"
[ -f "$out/hid-usbi2c.ko" ] || { echo "build_module: make left no hid-usbi2c.ko" >&2; exit 1; }
echo "built $out/hid-usbi2c.ko for $release"
