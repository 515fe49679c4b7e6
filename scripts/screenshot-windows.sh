#!/bin/sh
# Makes docs/window-windows.png: the native window under Wine on an Xvfb
# display, after a few clicks on the simulated bridge. Run from the source
# tree after `make windows`; needs xvfb, xdotool, imagemagick and fonts-wine.
set -eu
exe=${1:-build-win64/app/win32/usbi2c-demo.exe}
out=${2:-docs/window-windows.png}
prefix=$(pwd)/build-win64/screenshot-wineprefix
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

Xvfb :99 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null &
xvfb=$!
trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=:99
sleep 1

mkdir -p "$prefix"
wineserver -p
[ -f "$prefix/system.reg" ] || wineboot -i >/dev/null 2>&1
# Debian's Wine does not load the files of fonts-wine by itself: copied into
# the prefix they give the dialog face (Tahoma) and the caption buttons.
cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf \
   /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/"
# No window manager on the display: Wine draws the frame itself.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

wine "$exe" &
xdotool search --sync --name "Example for USB I2C Converter" >/dev/null
sleep 2
# The client area starts below Wine's frame (4) and caption bar (19).
x0=$((271 + 4))
y0=$((163 + 23))
click() {
  xdotool mousemove $((x0 + $1)) $((y0 + $2)) click 1
  sleep 1
}
click 53 20     # OpenDevice, then Enter closes "DEVICE OPENNED"
xdotool key Return
sleep 1
click 53 60     # GetSCL
click 392 92    # Check
click 197 156   # Scan
click 53 156    # Read
xdotool mousemove 700 700
sleep 1
import -window root -crop 480x425+271+163 +repage "$out"
echo "wrote $out"
