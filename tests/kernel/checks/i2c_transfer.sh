# i2ctransfer: a write, then a write-then-read pair (two exchanges with a
# stop between them), short and at the bridge's longest count.
set -e
hidraw=${USBI2C_HIDRAW#/dev/}
bus=$(grep -lx "usbi2c bridge on $hidraw" /sys/bus/i2c/devices/i2c-*/name | sed 's|.*/i2c-\([0-9]*\)/name|\1|')
/usr/sbin/i2ctransfer -y "$bus" w3@0x50 0x40 0x11 0x22
got=$(/usr/sbin/i2ctransfer -y "$bus" w1@0x50 0x40 r2)
echo "read back: $got"
[ "$got" = "0x11 0x22" ]
# 2047 bytes each way: 35 reports out, then 35 reports in.
/usr/sbin/i2ctransfer -y "$bus" w2047@0x20 0x00 0x01+
got=$(/usr/sbin/i2ctransfer -y "$bus" w1@0x50 0x00 r2047 | wc -w)
echo "long read: $got bytes"
[ "$got" -eq 2047 ]
