# The bridge's driver binds to it, keeps its hidraw node and registers one I2C
# adapter named after that node, with /dev/i2c-N and honest functionality.
set -e
hidraw=${USBI2C_HIDRAW#/dev/}
[ -d /sys/module/hid_usbi2c ] || { echo "the module is not loaded"; exit 1; }
ls -d /sys/bus/hid/drivers/usbi2c/*/hidraw/"$hidraw" >/dev/null
name=$(grep -lx "usbi2c bridge on $hidraw" /sys/bus/i2c/devices/i2c-*/name)
[ "$(echo "$name" | wc -l)" -eq 1 ]
bus=$(basename "$(dirname "$name")" | sed 's/^i2c-//')
[ -c "/dev/i2c-$bus" ]
/usr/sbin/i2cdetect -l | grep "^i2c-$bus"
functions=$(/usr/sbin/i2cdetect -F "$bus")
echo "$functions"
for yes in "I2C" "SMBus Quick Command" "SMBus Send Byte" "SMBus Receive Byte" \
  "SMBus Write Byte" "SMBus Read Byte" "SMBus Write Word" "SMBus Read Word" \
  "SMBus Block Write" "I2C Block Write" "I2C Block Read"; do
  echo "$functions" | grep -qE "^$yes +yes$" || { echo "missing: $yes"; exit 1; }
done
for no in "SMBus Process Call" "SMBus Block Read" "SMBus Block Process Call" "SMBus PEC"; do
  echo "$functions" | grep -qE "^$no +no$" || { echo "claimed: $no"; exit 1; }
done
