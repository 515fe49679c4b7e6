# Debian's i2cdetect on the bridge's adapter shows exactly the simulated slaves.
set -e
hidraw=${USBI2C_HIDRAW#/dev/}
bus=$(grep -lx "usbi2c bridge on $hidraw" /sys/bus/i2c/devices/i2c-*/name | sed 's|.*/i2c-\([0-9]*\)/name|\1|')
grid=$(/usr/sbin/i2cdetect -y "$bus")
echo "$grid"
found=$(echo "$grid" | sed -n 's/^[0-7]0: //p' | tr ' ' '\n' | grep -E '^[0-9a-f]{2}$' | tr '\n' ' ')
echo "answering: $found"
[ "$found" = "20 48 50 " ]
