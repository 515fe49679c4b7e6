# i2cdump reads the EEPROM at 0x50 by byte and by I2C block, and shows what
# i2cset wrote.
set -e
hidraw=${USBI2C_HIDRAW#/dev/}
bus=$(grep -lx "usbi2c bridge on $hidraw" /sys/bus/i2c/devices/i2c-*/name | sed 's|.*/i2c-\([0-9]*\)/name|\1|')
/usr/sbin/i2cset -y "$bus" 0x50 0x80 0x5a
/usr/sbin/i2cset -y "$bus" 0x50 0x81 0xc3
for mode in b i; do
  dump=$(/usr/sbin/i2cdump -y "$bus" 0x50 "$mode")
  [ "$mode" = b ] && echo "$dump"
  [ "$(echo "$dump" | grep -c '^[0-9a-f]0: ')" -eq 16 ]
  echo "$dump" | grep -q '^80: 5a c3 '
done
