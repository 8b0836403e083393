#!/usr/bin/env bash
# Builds the Debian package and checks it as a user's machine would see it,
# without installing anything into this system: lintian, the desktop entry
# and the metainfo validators, then the unpacked program and Lua module run
# from a temporary root.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/setup.sh"
lantrel_install_missing lintian desktop-file-utils appstream dpkg-dev file xvfb xauth xdotool lua5.1 lua5.4 lua-socket

deb=$(bash "$here/package.sh" | tail -n 1)
echo "package: $deb"
lintian --fail-on error "$deb" 2>&1 | sed 's/^/lintian: /'
desktop-file-validate "$lantrel_root/resources/desktop/org.brimwick.Lantrel.desktop"
appstreamcli validate --no-net "$lantrel_root/resources/desktop/org.brimwick.Lantrel.metainfo.xml"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
export HOME="$root/home" XDG_CONFIG_HOME="$root/home/config" XDG_RUNTIME_DIR="$root/runtime"
mkdir -p "$XDG_CONFIG_HOME/Brimwick" && mkdir -m 700 "$XDG_RUNTIME_DIR"
export PULSE_SERVER=unix:/nonexistent
panel="$root/usr/bin/lantrel"
port=10311

fail() { echo "package check failed: $*" >&2; exit 1; }

# Qt's audio back-ends are plugins that no library links: the click needs them.
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
case "$depends" in
    *libqt5multimedia5-plugins*) ;;
    *) fail "the package does not depend on libqt5multimedia5-plugins" ;;
esac

[ "$("$panel" --version)" = "Lantrel 1.0.4.0" ] || fail "--version"
"$panel" --help | grep -q -- "--port <port>" || fail "--help"
for lua in lua5.1 lua5.4; do
    LUA_PATH="$root/usr/share/lua/${lua#lua}/?.lua" "$lua" -e 'assert(require("lantrel").chain)' \
        || fail "$lua cannot load the unpacked module"
done

# The hook-ups: shipped for reading, and the unpacked program installs the
# same ones into an X-Plane folder.
xplane="$root/X-Plane 12"
mkdir -p "$xplane/Resources/plugins/FlyWithLua/"{Scripts,Modules}
# FlyWithLua NG brings LuaSocket's socket.lua in its Modules folder.
echo "return require('socket.core')" >"$xplane/Resources/plugins/FlyWithLua/Modules/socket.lua"
"$panel" --hook-up xplane "$xplane" >/dev/null || fail "--hook-up xplane"
cmp -s "$xplane/Resources/plugins/FlyWithLua/Scripts/lantrel-xplane.lua" \
    "$root/usr/share/lantrel/hookups/lantrel-xplane.lua" || fail "the shipped X-Plane hook-up is not the one installed"
[ -f "$root/usr/share/lantrel/hookups/lantrel-dcs.lua" ] || fail "the DCS hook-up is not shipped"

usage=$(LUA_PATH="$root/usr/share/lua/5.4/?.lua;;" lua5.4 "$root/usr/share/lantrel/fakesim.lua" --help) \
    || fail "lantrel-fakesim --help"
case "$usage" in "usage: lantrel-fakesim "*) ;; *) fail "lantrel-fakesim --help said: $usage" ;; esac

# The unpacked panel offscreen: a script gets the frequency at once.
QT_QPA_PLATFORM=offscreen "$panel" --port "$port" 2>"$root/offscreen.log" &
pid=$!
first=""
for _ in $(seq 50); do
    first=$(LUA_PATH="$root/usr/share/lua/5.4/?.lua;;" lua5.4 -e '
        local socket = require("socket")
        local peer = socket.connect("127.0.0.1", '"$port"')
        if not peer then os.exit(1) end
        peer:settimeout(5)
        io.write((peer:receive(10)))' 2>/dev/null | od -An -c | tr -s " ") && break
    sleep 0.2
done
kill -TERM "$pid"; wait "$pid" || fail "the offscreen panel did not exit cleanly"
[ "$first" = " 0 | 1 0 8 . 1 0 \r \n" ] || fail "the first line was '$first'"

# Under X with a real click: the knob answers at the unpacked stand-in
# simulator, and the click module is found beside the unpacked program.
printf '[General]\nxWindowPos=100\nyWindowPos=100\n' > "$XDG_CONFIG_HOME/Brimwick/Lantrel.conf"
xvfb-run -a -s "-screen 0 800x600x24 -nolisten tcp" bash -c '
    set -eu
    "$1" --port "$2" 2>"$3/x.log" & pid=$!
    LUA_PATH="$3/usr/share/lua/5.4/?.lua;;" lua5.4 "$3/usr/share/lantrel/fakesim.lua" --port "$2" \
        </dev/null >"$3/fakesim.log" 2>&1 & sim=$!
    for _ in $(seq 50); do grep -q "frequency 108.10" "$3/fakesim.log" && break; sleep 0.2; done
    xdotool mousemove 212 165 click 1
    for _ in $(seq 50); do grep -q "frequency 108.15" "$3/fakesim.log" && break; sleep 0.2; done
    sleep 1
    kill -TERM "$pid"; wait "$pid"; kill "$sim"
' check "$panel" "$port" "$root" || fail "the panel under X"
grep -q "frequency 108.15" "$root/fakesim.log" || fail "the knob step did not reach the stand-in simulator"
if grep -q "click sound module could not be loaded" "$root/x.log"; then
    fail "the unpacked panel did not find its click module"
fi
echo "package check: all passed"
