#!/bin/busybox sh
# First process of the test guest: mounts the kernel's file systems, loads the
# HID and I2C modules (the bridge's driver among them), runs the test program
# (whose summary line the host reads), then the benchmarks, and powers off.
/bin/busybox --install -s /bin
export PATH=/usr/bin:/usr/sbin:/bin

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
# libudev enumerates through /sys; it only wants /run/udev to exist.
mkdir -p /run/udev /tmp

for m in $(cat /etc/modules); do
  insmod "/lib/modules/$m" || echo "guest: insmod $m failed"
done
[ -c /dev/uhid ] || echo "guest: /dev/uhid is missing"

if [ -x /usr/bin/usbi2c_kernel_guest ]; then
  usbi2c_kernel_guest --sim /usr/bin/usbi2c-sim --checks /usr/share/usbi2c/checks
else
  echo "guest: no test program"
fi
if [ -x /usr/bin/usbi2c_kernel_bench ]; then
  usbi2c_kernel_bench --sim /usr/bin/usbi2c-sim
fi
if [ -x /usr/bin/usbi2c_kernel_i2c_bench ]; then
  usbi2c_kernel_i2c_bench --sim /usr/bin/usbi2c-sim
fi

sync
poweroff -f
