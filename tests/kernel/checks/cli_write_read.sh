# A register write, then the same bytes read back, through the hidraw node.
set -e
usbi2c-cli --device "$USBI2C_HIDRAW" set 0x50 0x10 0xde 0xad 0xbe
[ "$(usbi2c-cli --device "$USBI2C_HIDRAW" get 0x50 0x10 3)" = "0xde 0xad 0xbe" ]
usbi2c-cli --device "$USBI2C_HIDRAW" write 0x20 0x00 0x11 0x22
usbi2c-cli --device "$USBI2C_HIDRAW" write 0x20 0x00
[ "$(usbi2c-cli --device "$USBI2C_HIDRAW" read 0x20 2)" = "0x11 0x22" ]
