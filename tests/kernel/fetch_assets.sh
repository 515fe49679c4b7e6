#!/bin/sh
# Fetches the guest's kernel, the headers of exactly that kernel, busybox and
# i2c-tools as Debian packages and unpacks them under ASSETS_DIR; nothing is
# installed on this machine. The download is kept, so a second run only checks
# that every part is there (a cache that lacks one is fetched again).
#   fetch_assets.sh ASSETS_DIR
# Layout: kernel/ (image and modules), headers/ (the kernel's build tree in
# headers/usr/src/linux-headers-RELEASE), busybox/, i2c-tools/ (with libi2c),
# and ready, which names the kernel image.
set -eu

dir=${1:?usage: fetch_assets.sh ASSETS_DIR}
mkdir -p "$dir/debs"
dir=$(cd "$dir" && pwd)

complete() {
  [ -f "$dir/ready" ] || return 1
  release=$(sed 's/^vmlinuz-//' "$dir/ready")
  [ -f "$dir/headers/usr/src/linux-headers-$release/Makefile" ] &&
    [ -x "$dir/i2c-tools/usr/sbin/i2cdetect" ]
}

if complete; then
  echo "kernel assets cached in $dir ($(cat "$dir/ready"))"
  exit 0
fi
rm -f "$dir/ready"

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

# The headers come from the same build as the image: same release, same
# version, and the kbuild package that the headers name.
download() {
  pkg=$(kernel_package)
  [ -n "$pkg" ] || return 1
  release=${pkg#linux-image-}
  version=$(apt-cache show --no-all-versions "$pkg" 2>/dev/null | awk '/^Version:/ { print $2; exit }')
  [ -n "$version" ] || return 1
  kbuild=$(apt-cache depends "linux-headers-$release" 2>/dev/null |
    awk '$1 == "Depends:" && $2 ~ /^linux-kbuild-/ { print $2; exit }')
  [ -n "$kbuild" ] || return 1
  rm -f "$dir"/debs/*.deb
  # shellcheck disable=SC2086
  (cd "$dir/debs" && apt-get download -q $aptopt "$pkg=$version" \
    "linux-headers-$release=$version" "linux-headers-${release%-*}-common=$version" \
    "$kbuild=$version" busybox-static i2c-tools libi2c0)
}

# The package lists may be missing or name a version the mirror no longer has.
if ! download; then
  echo "fetch_assets: refreshing the package lists"
  if [ "$(id -u)" -ne 0 ]; then
    echo "fetch_assets: apt-get update needs root; run it once, then run this test again" >&2
    exit 1
  fi
  apt-get update -q
  download || { echo "fetch_assets: cannot download linux-image-amd64's kernel package, its headers, busybox-static or i2c-tools" >&2; exit 1; }
fi

rm -rf "$dir/kernel" "$dir/headers" "$dir/busybox" "$dir/i2c-tools"
dpkg-deb -x "$dir"/debs/linux-image-*.deb "$dir/kernel"
for deb in "$dir"/debs/linux-headers-*.deb "$dir"/debs/linux-kbuild-*.deb; do
  dpkg-deb -x "$deb" "$dir/headers"
done
dpkg-deb -x "$dir"/debs/busybox-static_*.deb "$dir/busybox"
dpkg-deb -x "$dir"/debs/i2c-tools_*.deb "$dir/i2c-tools"
dpkg-deb -x "$dir"/debs/libi2c0_*.deb "$dir/i2c-tools"

kernel=$(ls "$dir"/kernel/boot/vmlinuz-* 2>/dev/null | head -n 1)
[ -n "$kernel" ] || { echo "fetch_assets: the kernel package holds no boot/vmlinuz-*" >&2; exit 1; }
[ -x "$dir/busybox/bin/busybox" ] || { echo "fetch_assets: busybox-static holds no bin/busybox" >&2; exit 1; }
[ -x "$dir/i2c-tools/usr/sbin/i2cdetect" ] || { echo "fetch_assets: i2c-tools holds no usr/sbin/i2cdetect" >&2; exit 1; }
release=$(basename "$kernel" | sed 's/^vmlinuz-//')
build="$dir/headers/usr/src/linux-headers-$release"
[ -f "$build/Makefile" ] || { echo "fetch_assets: the headers hold no $build/Makefile" >&2; exit 1; }
# The build tree includes its common half by absolute path; point it at the
# unpacked one. Its scripts and tools are relative links and need nothing.
sed -i "s|^include /usr/src/|include $dir/headers/usr/src/|" "$build/Makefile"

basename "$kernel" > "$dir/ready"
echo "kernel assets unpacked in $dir ($(cat "$dir/ready"), headers, i2c-tools)"
