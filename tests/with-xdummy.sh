#!/bin/sh
# Runs a command on an X server of its own whose screen can change its
# resolution as a real one does (Xvfb's cannot): Xorg with the dummy video
# driver, 1920 x 1080 with a 1280 x 720 mode to switch to. Xorg needs root;
# without it, or without the driver, the command runs with LANTREL_NO_XDUMMY
# set and skips.
set -u
dir=$(mktemp -d)
cat >"$dir/xorg.conf" <<'CONF'
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 65536
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
    Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125
    Modeline "1280x720" 74.25 1280 1390 1430 1650 720 725 730 750
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "1920x1080" "1280x720"
        Virtual 1920 1080
    EndSubSection
EndSection
CONF
xorg=""
if [ "$(id -u)" -eq 0 ] && command -v Xorg >/dev/null && [ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ]; then
    for display in $(seq 70 99); do
        [ -e "/tmp/.X$display-lock" ] && continue
        Xorg ":$display" -noreset -nolisten tcp -config "$dir/xorg.conf" -configdir "$dir" \
            -logfile "$dir/xorg.log" >"$dir/out.log" 2>&1 &
        xorg=$!
        for _ in $(seq 100); do
            DISPLAY=":$display" xrandr >/dev/null 2>&1 && break
            kill -0 "$xorg" 2>/dev/null || break
            sleep 0.1
        done
        if DISPLAY=":$display" xrandr >/dev/null 2>&1; then
            break
        fi
        kill "$xorg" 2>/dev/null
        wait "$xorg" 2>/dev/null
        xorg=""
    done
fi
if [ -n "$xorg" ]; then
    DISPLAY=":$display" "$@"
    status=$?
    kill "$xorg"
    wait "$xorg" 2>/dev/null
else
    QT_QPA_PLATFORM=offscreen LANTREL_NO_XDUMMY=1 "$@"
    status=$?
fi
rm -rf "$dir"
exit $status
