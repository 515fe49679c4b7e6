# The kernel's lm75 driver bound to the sensor at 0x48 reads the model's
# 25.5 C through hwmon, and its limits are writable.
set -e
hidraw=${USBI2C_HIDRAW#/dev/}
bus=$(grep -lx "usbi2c bridge on $hidraw" /sys/bus/i2c/devices/i2c-*/name | sed 's|.*/i2c-\([0-9]*\)/name|\1|')
echo lm75 0x48 > "/sys/bus/i2c/devices/i2c-$bus/new_device"
trap 'echo 0x48 > "/sys/bus/i2c/devices/i2c-$bus/delete_device"' EXIT
hwmon=$(ls -d "/sys/bus/i2c/devices/$bus-0048/hwmon/hwmon"*)
echo "$hwmon: $(cat "$hwmon/name"), temp1_input $(cat "$hwmon/temp1_input")," \
  "temp1_max $(cat "$hwmon/temp1_max"), temp1_max_hyst $(cat "$hwmon/temp1_max_hyst")"
[ "$(cat "$hwmon/name")" = lm75 ]
[ "$(cat "$hwmon/temp1_input")" = 25500 ]
[ "$(cat "$hwmon/temp1_max")" = 80000 ]
[ "$(cat "$hwmon/temp1_max_hyst")" = 75000 ]
echo 70500 > "$hwmon/temp1_max"
echo 65000 > "$hwmon/temp1_max_hyst"
[ "$(cat "$hwmon/temp1_max")" = 70500 ]
[ "$(cat "$hwmon/temp1_max_hyst")" = 65000 ]
# On the bus, past the driver's cache: over-temperature 70.5 C is 0x46 0x80.
[ "$(/usr/sbin/i2ctransfer -f -y "$bus" w1@0x48 0x03 r2)" = "0x46 0x80" ]
