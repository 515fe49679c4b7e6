#!/bin/sh
# Installs the Debian packages the build and the tests need, and nothing at
# all when every one of them is already present.
set -eu

PACKAGES="cmake g++ gcc-12 make pkg-config
clang-14 libclang-rt-14-dev libtsan2
qt6-base-dev libgl-dev fonts-liberation
libhidapi-dev
googletest libgtest-dev libgmock-dev libbenchmark-dev
qemu-system-x86 cpio
desktop-file-utils dpkg-dev file lintian
g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
wine wine64 xvfb nsis unzip"
# Wine's own fonts: the Windows window's dialog face and caption buttons.
PACKAGES="$PACKAGES fonts-wine"

missing=""
for p in $PACKAGES; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  case "$status" in
    *" installed") ;;
    *) missing="$missing $p" ;;
  esac
done

[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
$SUDO apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
