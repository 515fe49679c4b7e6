# The kernel's at24 driver bound to the EEPROM at 0x50 (24c02) shows it as a
# file: bytes written with i2cset read back through it, and bytes written
# through it read back with i2cget.
set -e
hidraw=${USBI2C_HIDRAW#/dev/}
bus=$(grep -lx "usbi2c bridge on $hidraw" /sys/bus/i2c/devices/i2c-*/name | sed 's|.*/i2c-\([0-9]*\)/name|\1|')
/usr/sbin/i2cset -y "$bus" 0x50 0x30 0x75
/usr/sbin/i2cset -y "$bus" 0x50 0x31 0x73
/usr/sbin/i2cset -y "$bus" 0x50 0x32 0x62
echo 24c02 0x50 > "/sys/bus/i2c/devices/i2c-$bus/new_device"
trap 'echo 0x50 > "/sys/bus/i2c/devices/i2c-$bus/delete_device"' EXIT
eeprom="/sys/bus/i2c/devices/$bus-0050/eeprom"
[ "$(stat -c %s "$eeprom")" -eq 256 ]
got=$(dd if="$eeprom" bs=1 skip=48 count=3 2>/dev/null)
echo "eeprom bytes 0x30..0x32: $got"
[ "$got" = usb ]
words=$(od -An -v -tx1 "$eeprom" | wc -w)
echo "whole file: $words bytes"
[ "$words" -eq 256 ]
printf "i2c" | dd of="$eeprom" bs=1 seek=96 conv=notrunc 2>/dev/null
got=$(/usr/sbin/i2ctransfer -f -y "$bus" w1@0x50 0x60 r3)
echo "written through the file, read with i2ctransfer: $got"
[ "$got" = "0x69 0x32 0x63" ]
