#!/bin/sh
# Boots the Debian kernel fetched by fetch_assets.sh under QEMU with an
# initramfs of busybox, the HID and I2C modules, i2c-tools and the given
# programs, and passes when the guest's console ends in "N passed, 0 failed"
# with N > 0.
#   run_kernel_test.sh --assets DIR --work DIR --init FILE
#                      [--module FILE]... [--program FILE]... [--check FILE]...
#                      [--udev-rule FILE]... [--timeout SECONDS]
# Modules built out of tree load after the kernel's own, each after the
# kernel modules it depends on. Programs go to /usr/bin with the shared
# libraries they need; checks go to /usr/share/usbi2c/checks, where the guest
# test program runs them; udev rules go where the package installs them,
# /usr/lib/udev/rules.d, for the checks to read (the guest runs no udev).
set -eu

assets="" work="" init="" modules="" programs="" checks="" rules="" timeout=420
while [ $# -gt 0 ]; do
  case "$1" in
    --assets) assets=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --init) init=$2; shift 2 ;;
    --module) modules="$modules $2"; shift 2 ;;
    --program) programs="$programs $2"; shift 2 ;;
    --check) checks="$checks $2"; shift 2 ;;
    --udev-rule) rules="$rules $2"; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    *) echo "run_kernel_test: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$assets" ] && [ -n "$work" ] && [ -n "$init" ] || { echo "run_kernel_test: --assets, --work and --init are required" >&2; exit 2; }

fail() { echo "kernel test FAILED: $*" >&2; exit 1; }

command -v qemu-system-x86_64 >/dev/null ||
  fail "qemu-system-x86_64 is missing; install the package qemu-system-x86 (scripts/install-deps.sh does)"
for tool in cpio gzip ldd timeout; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done
[ -f "$assets/ready" ] || fail "no kernel assets in $assets; the test kernel_assets fetches them"

kernel="$assets/kernel/boot/$(cat "$assets/ready")"
moddir=$(ls -d "$assets"/kernel/lib/modules/*/ | head -n 1)
[ -f "$kernel" ] || fail "kernel $kernel is missing"

root="$work/root"
rm -rf "$root"
mkdir -p "$work" "$root/bin" "$root/usr/bin" "$root/usr/sbin" "$root/lib/modules" "$root/etc" \
  "$root/proc" "$root/sys" "$root/dev" "$root/run" "$root/tmp" "$root/usr/share/usbi2c/checks" \
  "$root/usr/lib/udev/rules.d"
cp "$assets/busybox/bin/busybox" "$root/bin/busybox"
cp "$init" "$root/init"
chmod 755 "$root/init"

# Modules in load order, each after the modules it depends on; the package has
# no modules.dep (depmod runs at installation), so read each module's own list.
: > "$root/etc/modules"
add_module() {
  # Each call's own: a dependency's call would otherwise change them.
  local file deps dep
  grep -qx "$1.ko" "$root/etc/modules" && return 0
  file=${2:-$(find "$moddir" \( -name "$1.ko" -o -name "$(echo "$1" | tr _ -).ko" \) | head -n 1)}
  [ -n "$file" ] || fail "module $1 is not in the kernel package"
  deps=$(tr '\0' '\n' < "$file" | sed -n 's/^depends=//p' | tr , ' ')
  for dep in $deps; do add_module "$dep"; done
  cp "$file" "$root/lib/modules/$1.ko"
  echo "$1.ko" >> "$root/etc/modules"
}
# HID and uhid for the virtual bridge; i2c-dev and the chip drivers that the
# checks bind to its slaves.
for m in hid uhid hid-generic i2c-dev lm75 at24; do add_module "$m"; done
for f in $modules; do
  [ -f "$f" ] || fail "module $f is missing"
  add_module "$(basename "$f" .ko)" "$f"
done

# Programs and every shared library they load, at the same paths, loader included.
for p in $programs; do
  [ -x "$p" ] || fail "program $p is missing"
  cp "$p" "$root/usr/bin/"
  ldd "$p" | awk '/=> \// { print $3 } /^[[:space:]]*\// { print $1 }' |
    while read -r lib; do
      mkdir -p "$root$(dirname "$lib")"
      cp -L "$lib" "$root$lib"
    done
done
# Debian's i2c-tools with its libi2c, unpacked by fetch_assets.sh, and the
# system libraries they load.
tools="$assets/i2c-tools"
[ -x "$tools/usr/sbin/i2cdetect" ] || fail "no i2c-tools in $assets; the test kernel_assets fetches them"
for lib in "$tools"/usr/lib/*/libi2c.so*; do
  dest="$root${lib#"$tools"}"
  mkdir -p "$(dirname "$dest")"
  cp -P "$lib" "$dest"
done
for t in i2cdetect i2cget i2cset i2cdump i2ctransfer; do
  cp "$tools/usr/sbin/$t" "$root/usr/sbin/"
  LD_LIBRARY_PATH=$(dirname "$(ls "$tools"/usr/lib/*/libi2c.so.0)") ldd "$tools/usr/sbin/$t" |
    awk '/=> \// { print $3 } /^[[:space:]]*\// { print $1 }' | grep -v "^$tools/" |
    while read -r lib; do
      mkdir -p "$root$(dirname "$lib")"
      cp -L "$lib" "$root$lib"
    done
done

for c in $checks; do
  cp "$c" "$root/usr/share/usbi2c/checks/"
done
for r in $rules; do
  cp "$r" "$root/usr/lib/udev/rules.d/"
done

initrd="$work/initrd.gz"
(cd "$root" && find . | cpio -o -H newc --quiet) | gzip -1 > "$initrd"

# Software emulation only: it boots in seconds, and a /dev/kvm that opens can
# still hang the guest (nested virtualisation). One CPU: a report written to
# uhid wakes usbi2c-sim (real-time) at once, as a USB device would take it
# before the next.
console="$work/console.log"
raw="$work/console.raw"
echo "booting $(basename "$kernel") under emulation, console in $console"
status=0
timeout --foreground -k 10 "$timeout" qemu-system-x86_64 \
  -nographic -no-reboot -m 512 -smp 1 -accel tcg -cpu max -nic none -vga none \
  -kernel "$kernel" -initrd "$initrd" \
  -append "console=ttyS0 loglevel=5 panic=-1" \
  < /dev/null 2>&1 | tee "$raw" || true
tr -d '\r' < "$raw" > "$console"
# The pipeline's status is tee's; a time-out shows as a missing power-down.
grep -aq "reboot: Power down" "$console" || status=1
# uhid drops output reports when usbi2c-sim falls more than 31 behind.
grep -aq "Output queue is full" "$console" &&
  echo "note: uhid dropped output reports: usbi2c-sim did not keep up with the writer"

# A driver fault shows on the console even when every check passed.
oops=$(grep -aE 'BUG:|Oops|WARNING: CPU|Call Trace|INFO: task .* blocked' "$console" | head -n 3 || true)
[ -z "$oops" ] || fail "the guest kernel reported a fault: $oops"

# -a: the firmware's screen control codes make the console look binary to grep.
summary=$(grep -aE '^([[:alnum:]_-]+: )?[0-9]+ passed, [0-9]+ failed' "$console" | tail -n 1)
[ -n "$summary" ] || {
  [ "$status" -ne 0 ] && fail "the guest did not power off within ${timeout}s and printed no summary"
  fail "the guest printed no summary line"
}
passed=$(echo "$summary" | sed -E 's/^([^0-9]*)([0-9]+) passed.*/\2/')
failed=$(echo "$summary" | sed -E 's/.* ([0-9]+) failed.*/\1/')
[ "$passed" -gt 0 ] || fail "no check ran ($summary)"
[ "$failed" -eq 0 ] || fail "$summary"
[ "$status" -eq 0 ] || fail "the guest did not power off ($summary)"
echo "kernel test passed: $summary"
