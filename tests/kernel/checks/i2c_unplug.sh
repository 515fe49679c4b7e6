# usbi2c-sim killed in the middle of a 2047-byte read at 500 Hz (about 37 s
# on its bus): the read ends at once with ENODEV, and the adapter and its
# /dev/i2c-N go away.
hidraw_before=$(ls /sys/class/hidraw)
"$USBI2C_SIM" &
sim=$!
trap 'kill -9 $sim 2>/dev/null; wait $sim 2>/dev/null' EXIT
bus=$(new_bridge_bus "$hidraw_before") || { echo "the second bridge's adapter did not appear"; exit 1; }
echo 500 > "/sys/bus/i2c/devices/i2c-$bus/scl_hz" || exit 1
/usr/sbin/i2ctransfer -y "$bus" r2047@0x50 > /tmp/unplug.out 2>&1 &
reader=$!
sleep 1
start=$(cut -d' ' -f1 /proc/uptime)
kill -9 $sim
wait $sim
wait $reader
status=$?
end=$(cut -d' ' -f1 /proc/uptime)
took=$(echo "$end $start" | awk '{ printf "%d", ($1 - $2) * 1000 }')
echo "unplugged during the read: i2ctransfer exit status $status, \"$(cat /tmp/unplug.out)\", $took ms after the kill"
[ "$status" -ne 0 ] && grep -q "No such device" /tmp/unplug.out && [ "$took" -lt 5000 ] || exit 1
for i in $(seq 50); do
  [ -e "/sys/bus/i2c/devices/i2c-$bus" ] || [ -e "/dev/i2c-$bus" ] || break
  sleep 0.1
done
[ ! -e "/sys/bus/i2c/devices/i2c-$bus" ] && [ ! -e "/dev/i2c-$bus" ] || { echo "i2c-$bus is still there"; exit 1; }
echo "i2c-$bus removed"
