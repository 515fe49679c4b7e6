# A scan through the real hidraw node finds the simulated bench's slaves.
set -e
found=$(usbi2c-cli --device "$USBI2C_HIDRAW" detect --list | tr '\n' ' ')
[ "$found" = "0x20 0x48 0x50 " ]
usbi2c-cli --device "$USBI2C_HIDRAW" detect | grep -q '^50: 50 '
