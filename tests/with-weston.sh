#!/bin/sh
# Runs a command inside a headless Wayland session of its own: a weston
# without any screen, whose socket WAYLAND_DISPLAY names.
set -u
runtime=$(mktemp -d)
chmod 700 "$runtime"
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket=wayland-lantrel --idle-time=0 \
    >"$runtime/weston.log" 2>&1 &
weston=$!
for _ in $(seq 100); do
    [ -S "$runtime/wayland-lantrel" ] && break
    sleep 0.1
done
if [ ! -S "$runtime/wayland-lantrel" ]; then
    echo "with-weston.sh: weston did not start:" >&2
    cat "$runtime/weston.log" >&2
    kill "$weston" 2>/dev/null
    exit 1
fi
WAYLAND_DISPLAY="$runtime/wayland-lantrel" XDG_SESSION_TYPE=wayland "$@"
status=$?
kill "$weston"
wait "$weston" 2>/dev/null
rm -rf "$runtime"
exit $status
