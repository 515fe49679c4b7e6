# A bridge that never answers: the exchange gives up after its bound
# (2 s + 18 ms for each of its 5 request and 6 reply bytes) with ETIMEDOUT.
hidraw_before=$(ls /sys/class/hidraw)
"$USBI2C_SIM" --silent &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null' EXIT
bus=$(new_bridge_bus "$hidraw_before") || { echo "the silent bridge's adapter did not appear"; exit 1; }
start=$(cut -d' ' -f1 /proc/uptime)
text=$(/usr/sbin/i2ctransfer -y "$bus" w1@0x20 0x00 2>&1) && { echo "the silent bridge answered"; exit 1; }
end=$(cut -d' ' -f1 /proc/uptime)
took=$(echo "$end $start" | awk '{ printf "%d", ($1 - $2) * 1000 }')
echo "silent bridge: $text after $took ms"
echo "$text" | grep -q "Connection timed out" && [ "$took" -ge 2000 ] && [ "$took" -lt 4000 ]
