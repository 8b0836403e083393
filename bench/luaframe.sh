#!/usr/bin/env bash
# The simulator-side module's cost per frame under every Lua it supports.
# Needs luajit, lua5.1, lua5.4 and lua-socket (the test command installs them).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
for lua in lua5.4 lua5.1 luajit; do
    LUA_PATH="$root/lua/?.lua;;" "$lua" "$root/bench/luaframe.lua" "${FRAMES:-3000}"
done
