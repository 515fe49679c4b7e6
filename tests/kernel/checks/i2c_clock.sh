# The bus clock through the adapter's scl_hz attribute: read from the bridge,
# set with the window's half-period rule and range, shown as the bridge
# reports it back.
hidraw=${USBI2C_HIDRAW#/dev/}
bus=$(grep -lx "usbi2c bridge on $hidraw" /sys/bus/i2c/devices/i2c-*/name | sed 's|.*/i2c-\([0-9]*\)/name|\1|')
scl="/sys/bus/i2c/devices/i2c-$bus/scl_hz"
[ "$(cat "$scl")" = 100000 ] || { echo "scl_hz at start: $(cat "$scl")"; exit 1; }
for pair in 400000:400000 350000:352941 1008403:1000000 500:500 0x186a0:100000; do
  echo "${pair%:*}" > "$scl" || { echo "setting ${pair%:*} failed"; exit 1; }
  got=$(cat "$scl")
  echo "set ${pair%:*}, bridge reports $got"
  [ "$got" = "${pair#*:}" ] || exit 1
done
for refused in 1008404 499 0 -5 abc; do
  if echo "$refused" > "$scl" 2>/dev/null; then echo "$refused was taken"; exit 1; fi
done
# Refusals send nothing: the clock is as last set, and usbi2c-cli agrees.
[ "$(cat "$scl")" = 100000 ] || exit 1
echo 400000 > "$scl"
got=$(usbi2c-cli --device "$USBI2C_HIDRAW" clock)
echo 100000 > "$scl"
echo "usbi2c-cli after scl_hz 400000: $got"
[ "$got" = "400000 Hz" ]
