#!/usr/bin/env bash
# What each simulator's hook-up costs a frame inside its host's stand-in:
# installed by the program's own --hook-up, run under the host's Lua
# (LuaJIT for X-Plane's FlyWithLua, Lua 5.1 for DCS World), linked to a
# panel stand-in that sends a new frequency every 50 ms, so the frames tune
# the radio now and then as a pilot would. FRAMES frames (100000 by
# default) as fast as they go; the budget is p99 <= 100 us and no heap
# growth from a tenth of the frames to the end.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${LANTREL_BUILD:-$root/build}
frames=${FRAMES:-100000}
port=${PORT:-10356}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cmake --build "$build" --target lantrel >/dev/null

mkdir -p "$work/xplane/Resources/plugins/FlyWithLua/"{Scripts,Modules} "$work/dcs/Saved Games" "$work/dcs/install"
"$build/bin/lantrel" --hook-up xplane "$work/xplane" --port "$port" >/dev/null
"$build/bin/lantrel" --hook-up dcs "$work/dcs/Saved Games" --port "$port" >/dev/null

# The panel stand-in: takes each link in turn, reads it, and sends it the
# next frequency of the channel plan every 50 ms.
lua5.1 - "$port" <<'LUA' &
local socket = require("socket")
local server = assert(socket.bind("127.0.0.1", tonumber(arg[1])))
local plan = { "10", "15", "30", "35", "50", "55", "70", "75", "90", "95" }
local step = 0
while true do
    local peer = server:accept()
    peer:settimeout(0.05)
    while true do
        step = step + 1
        local line = string.format("0|%d.%s\r\n", 108 + step % 4, plan[step % 10 + 1])
        if not peer:send(line) then break end
        local _, err = peer:receive(4096)
        if err == "closed" then break end
    end
    peer:close()
end
LUA
sleep 0.2
echo "X-Plane (FlyWithLua NG stand-in, LuaJIT):"
luajit "$root/lua/tests/hosts/flywithlua.lua" "$work/xplane" --icao B738 --bench "$frames" | grep -E "^frames|^stopped|^running|Error"
echo "DCS World (export stand-in, Lua 5.1, A-10C):"
(cd "$work/dcs/install" && lua5.1 "$root/lua/tests/hosts/dcs.lua" "$work/dcs/Saved Games" "$work/dcs/install" \
    --aircraft A-10C --winsock --bench "$frames") | grep -E "^frames|^error"
