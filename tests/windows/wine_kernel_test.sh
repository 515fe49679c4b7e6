#!/bin/sh
# usbi2c-cli.exe on the Win32 backend against the simulated bridge through a
# real kernel HID stack: Debian's kernel boots under QEMU, usbi2c-sim makes
# the bridge a uhid device (hidraw), and Wine, run in the guest, presents it
# to the Windows program through its own HID bus, so the program finds and
# drives it with SetupDi*, HidD_GetAttributes, WriteFile and ReadFile.
#   wine_kernel_test.sh --assets DIR --work DIR --cli EXE --sim PROGRAM [--timeout S]
# DIR of --assets: the kernel test's (tests/kernel/fetch_assets.sh). The
# guest sees this machine's /usr and /etc read-only (Wine and its libraries)
# and the directories of the two programs; everything it writes is in memory.
#
# Found on the way: KVM hangs in this nested setting, so the guest is
# emulated; emulated without SMAP, whose fault on Wine's user-mode iretq
# kills every Wine process; Wine's HID bus starts its hidraw part only with
# SDL switched off when libSDL2 is absent, and without udevd it must be told
# not to wait for it; a program run from the 9p share crashes, so it is
# copied into memory first.
set -eu

assets="" work="" cli="" sim="" timeout=600
while [ $# -gt 0 ]; do
  case "$1" in
    --assets) assets=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --cli) cli=$2; shift 2 ;;
    --sim) sim=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
fail() { echo "wine kernel test FAILED: $*" >&2; exit 1; }
[ -n "$assets" ] && [ -n "$work" ] && [ -n "$cli" ] && [ -n "$sim" ] || fail "missing arguments"
[ -f "$assets/ready" ] || fail "no kernel assets in $assets"
[ -f "$cli" ] || fail "no $cli"
[ -x "$sim" ] || fail "no $sim"
command -v qemu-system-x86_64 >/dev/null || fail "qemu-system-x86_64 is missing"
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")
sim=$(cd "$(dirname "$sim")" && pwd)/$(basename "$sim")

kernel="$assets/kernel/boot/$(cat "$assets/ready")"
moddir=$(ls -d "$assets"/kernel/lib/modules/*/ | head -n 1)
mkdir -p "$work"
root="$work/root"
rm -rf "$root"
mkdir -p "$root/bin" "$root/lib/modules" "$root/etc" "$root/proc" "$root/sys" "$root/dev" "$root/new"
cp "$assets/busybox/bin/busybox" "$root/bin/busybox"

# Modules in load order, each after those it depends on.
: > "$root/etc/modules"
add_module() {
  grep -qx "$1.ko" "$root/etc/modules" && return 0
  file=$(find "$moddir" \( -name "$1.ko" -o -name "$(echo "$1" | tr _ -).ko" \) | head -n 1)
  [ -n "$file" ] || fail "module $1 is not in the kernel package"
  deps=$(tr '\0' '\n' < "$file" | sed -n 's/^depends=//p' | tr , ' ')
  # Positional parameters are the one thing the recursion below keeps.
  set -- "$1" "$file"
  for dep in $deps; do add_module "$dep"; done
  cp "$2" "$root/lib/modules/$1.ko"
  echo "$1.ko" >> "$root/etc/modules"
}
for m in virtio_pci 9pnet_virtio 9p hid uhid hid-generic; do add_module "$m"; done

# Each share goes to the same path in the guest's root.
shares="/usr /etc $(dirname "$cli") $(dirname "$sim")"
mounts=""
n=0
qemu_shares=""
for dir in $shares; do
  n=$((n + 1))
  mounts="$mounts $dir:share$n"
  qemu_shares="$qemu_shares -virtfs local,path=$dir,mount_tag=share$n,security_model=none,readonly=on,multidevs=remap"
done

cat > "$root/init" <<EOF
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc; mount -t sysfs sys /sys; mount -t devtmpfs dev /dev
for m in \$(cat /etc/modules); do insmod /lib/modules/\$m || echo "insmod \$m failed"; done
new=/new
mount -t tmpfs new \$new
for d in proc sys dev tmp root run; do mkdir -p \$new/\$d; done
for l in bin lib lib64 sbin; do ln -s usr/\$l \$new/\$l; done
for m in $mounts; do
  dir=\${m%%:*}; tag=\${m##*:}
  mkdir -p \$new\$dir
  mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=512000,cache=mmap \$tag \$new\$dir ||
    echo "cannot mount \$dir"
done
mount -t proc proc \$new/proc; mount -t sysfs sys \$new/sys; mount -t devtmpfs dev \$new/dev
cp /guest.sh \$new/tmp/guest.sh
chroot \$new /bin/sh /tmp/guest.sh "$cli" "$sim"
poweroff -f
EOF
chmod 755 "$root/init"

cat > "$root/guest.sh" <<'EOF'
export HOME=/root PATH=/usr/bin:/usr/sbin
passed=0
failed=0
check() {  # check NAME STATUS WANTED_STATUS OUTPUT_FILE PATTERN
  if [ "$2" = "$3" ] && grep -q -- "$5" "$4"; then
    passed=$((passed + 1)); echo "check $1: ok"
  else
    failed=$((failed + 1)); echo "check $1: FAILED (exit status $2)"; cat "$4"
  fi
}
cp "$1" /tmp/usbi2c-cli.exe
cli=/tmp/usbi2c-cli.exe
"$2" > /tmp/sim.log 2>&1 &
sleep 2
export WINEPREFIX=/tmp/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot > /tmp/wineboot.log 2>&1 || echo "wineboot failed"
bus='HKLM\System\CurrentControlSet\Services\winebus'
wine reg add "$bus" /v "Enable SDL" /t REG_DWORD /d 0 /f > /dev/null 2>&1
wine reg add "$bus" /v DisableUdevd /t REG_DWORD /d 1 /f > /dev/null 2>&1
# The HID bus reads its settings when it starts.
wineserver -k; sleep 1
run() { out=$1; shift; status=0; wine "$cli" "$@" > "$out" 2>&1 || status=$?; }
run /tmp/list list
check list $status 0 /tmp/list 'vid_19d1&pid_000a.*ready'
run /tmp/detect detect
check detect $status 0 /tmp/detect '^40: -- -- -- -- -- -- -- -- 48 '
run /tmp/set set 0x50 0x10 0xde 0xad 0xbe
run /tmp/get get 0x50 0x10 3
check set-get $status 0 /tmp/get '^0xde 0xad 0xbe'
run /tmp/clock clock 400000
check clock $status 0 /tmp/clock '^400000 Hz'
run /tmp/nack check 0x51
check no-acknowledge $status 1 /tmp/nack 'did not acknowledge'
wineserver -k
echo "wine-kernel: $passed passed, $failed failed"
EOF

initrd="$work/initrd.gz"
(cd "$root" && find . | cpio -o -H newc --quiet) | gzip -1 > "$initrd"

console="$work/console.log"
raw="$work/console.raw"
echo "booting $(basename "$kernel") under emulation, console in $console"
# shellcheck disable=SC2086
timeout --foreground -k 10 "$timeout" qemu-system-x86_64 \
  -nographic -no-reboot -m 2048 -smp 2 -accel tcg,thread=multi -cpu max,-smap,-smep \
  -nic none -vga none -kernel "$kernel" -initrd "$initrd" \
  -append "console=ttyS0 loglevel=3 panic=-1" $qemu_shares \
  < /dev/null > "$raw" 2>&1 || true
# Wine's console output is full of screen control codes.
tr -d '\r' < "$raw" | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g; s/\x1b\][^\x07]*\x07//g' > "$console"
grep -a '^check ' "$console" || true
summary=$(grep -aE '^wine-kernel: [0-9]+ passed, [0-9]+ failed' "$console" | tail -n 1)
[ -n "$summary" ] || fail "the guest printed no summary; see $console"
case $summary in
  *" 0 failed") ;;
  *) fail "$summary" ;;
esac
echo "wine kernel test passed: $summary"
