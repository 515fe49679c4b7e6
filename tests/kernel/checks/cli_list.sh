# usbi2c-cli finds the bridge's hidraw node among the HID devices present.
set -e
usbi2c-cli list | grep -qxF "$USBI2C_HIDRAW	ready"
