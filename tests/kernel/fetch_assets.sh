#!/bin/sh
# Fetches the guest's kernel and busybox as Debian packages and unpacks them
# under ASSETS_DIR; nothing is installed on this machine. The download is kept,
# so a second run only checks that it is there.
#   fetch_assets.sh ASSETS_DIR
set -eu

dir=${1:?usage: fetch_assets.sh ASSETS_DIR}
mkdir -p "$dir/debs"
dir=$(cd "$dir" && pwd)

if [ -f "$dir/ready" ]; then
  echo "kernel assets cached in $dir ($(cat "$dir/ready"))"
  exit 0
fi

for tool in apt-get apt-cache dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "fetch_assets: $tool is missing; this needs a Debian system" >&2; exit 1; }
done

# apt drops to the _apt user for downloads, who cannot write into a build tree
# owned by root; as root keep the download in this process instead.
aptopt=""
[ "$(id -u)" -eq 0 ] && aptopt="-o APT::Sandbox::User=root"

# The metapackage names the versioned package that holds the kernel and its modules.
kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ { print $2; exit }'
}

download() {
  pkg=$(kernel_package)
  [ -n "$pkg" ] || return 1
  rm -f "$dir"/debs/*.deb
  # shellcheck disable=SC2086
  (cd "$dir/debs" && apt-get download -q $aptopt "$pkg" busybox-static)
}

# The package lists may be missing or name a version the mirror no longer has.
if ! download; then
  echo "fetch_assets: refreshing the package lists"
  if [ "$(id -u)" -ne 0 ]; then
    echo "fetch_assets: apt-get update needs root; run it once, then run this test again" >&2
    exit 1
  fi
  apt-get update -q
  download || { echo "fetch_assets: cannot download linux-image-amd64's kernel package or busybox-static" >&2; exit 1; }
fi

rm -rf "$dir/kernel" "$dir/busybox"
dpkg-deb -x "$dir"/debs/linux-image-*.deb "$dir/kernel"
dpkg-deb -x "$dir"/debs/busybox-static_*.deb "$dir/busybox"

kernel=$(ls "$dir"/kernel/boot/vmlinuz-* 2>/dev/null | head -n 1)
[ -n "$kernel" ] || { echo "fetch_assets: the kernel package holds no boot/vmlinuz-*" >&2; exit 1; }
[ -x "$dir/busybox/bin/busybox" ] || { echo "fetch_assets: busybox-static holds no bin/busybox" >&2; exit 1; }

basename "$kernel" > "$dir/ready"
echo "kernel assets unpacked in $dir ($(cat "$dir/ready"))"
