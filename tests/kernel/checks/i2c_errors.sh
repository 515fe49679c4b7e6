# The errors the I2C core expects: an address nobody acknowledges is ENXIO, a
# data byte the slave refuses EIO, and a longer message than the bridge
# carries is refused before anything is sent.
hidraw=${USBI2C_HIDRAW#/dev/}
bus=$(grep -lx "usbi2c bridge on $hidraw" /sys/bus/i2c/devices/i2c-*/name | sed 's|.*/i2c-\([0-9]*\)/name|\1|')
fails_with() {
  text=$(/usr/sbin/i2ctransfer -y "$bus" "$@" 2>&1) && { echo "$* succeeded"; return 1; }
  echo "$*: $text"
  echo "$text" | grep -q "$expected"
}
expected="No such device or address"
fails_with w1@0x21 0x00 || exit 1
fails_with r1@0x21 || exit 1
# The sensor's pointer register stops at 3.
expected="Input/output error"
fails_with w1@0x48 0x04 || exit 1
expected="Operation not supported"
fails_with r2048@0x50 || exit 1
exit 0
