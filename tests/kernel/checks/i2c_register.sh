# i2cset and i2cget round-trip registers of the register file at 0x20: a byte
# and a word, each a register write, a stop, and a read.
set -e
hidraw=${USBI2C_HIDRAW#/dev/}
bus=$(grep -lx "usbi2c bridge on $hidraw" /sys/bus/i2c/devices/i2c-*/name | sed 's|.*/i2c-\([0-9]*\)/name|\1|')
/usr/sbin/i2cset -y "$bus" 0x20 0x05 0xa5
got=$(/usr/sbin/i2cget -y "$bus" 0x20 0x05)
echo "register 0x05: $got"
[ "$got" = 0xa5 ]
/usr/sbin/i2cset -y "$bus" 0x20 0x06 0x1234 w
got=$(/usr/sbin/i2cget -y "$bus" 0x20 0x06 w)
echo "word at 0x06: $got"
[ "$got" = 0x1234 ]
# The low byte went first: register 6 holds 0x34.
[ "$(/usr/sbin/i2cget -y "$bus" 0x20 0x06)" = 0x34 ]
# A byte read without a register goes on from the pointer: register 7 now.
[ "$(/usr/sbin/i2cget -y "$bus" 0x20)" = 0x12 ]
