-- A stand-in for DCS World's export environment, written from public export
-- scripts (DCS-BIOS's BIOS.lua and Module.lua, its DCS_API_defs.lua, the
-- headers ED puts in Export.lua), for running Export.lua as DCS runs it.
-- Run it with Lua 5.1, DCS's Lua.
--
--   lua5.1 dcs.lua SAVED_GAMES_FOLDER INSTALL_FOLDER [--aircraft NAME] [--winsock] [--run SECONDS] [--bench FRAMES]
--
-- With --run it runs frames for SECONDS without reading standard input (a
-- Windows Lua cannot select on it), then stops and ends.
-- With --bench it runs FRAMES frames as fast as it can, without reading
-- standard input, and prints what the frame callbacks cost (see
-- frame_bench.lua).
--
-- What it does as DCS does:
-- - Export.lua from SAVED_GAMES_FOLDER/Scripts is run by a dofile whose
--   chunks are named by their path without "@", in a state whose module
--   path does not name the Saved Games folder;
-- - LuaSocket 2.0 is in INSTALL_FOLDER/LuaSocket, which is lfs.currentdir()
--   and on no module path until a script adds it; its TCP objects have 2.0's
--   methods only (no getoption), and with --winsock Winsock's error words;
-- - lfs.writedir() is the Saved Games folder with a trailing separator;
-- - LuaExportStart, then every frame LuaExportBeforeNextFrame and
--   LuaExportAfterNextFrame, then LuaExportStop;
-- - LoGetSelfData().Name is the aircraft (nil: a server forbids it);
--   GetDevice(n):SetCommand(command, value), GetDevice(0):get_argument_value(n);
--   log.write(name, level, text).
--
-- Its world, on standard input, one command a line: aircraft NAME|none,
-- argument N VALUE (a cockpit argument), stop (LuaExportStop; frames stop),
-- start (LuaExportStart; frames go on), quit. On standard output:
-- "command DEVICE COMMAND VALUE" for each SetCommand, "log NAME TEXT" for
-- log.write, "error TEXT" when a callback raises into DCS, "started" and
-- "stopped".

local real_socket = require("socket")

local saved_games, install = arg[1], arg[2]
assert(saved_games and install, "usage: lua5.1 dcs.lua SAVED_GAMES_FOLDER INSTALL_FOLDER [--aircraft NAME] [--winsock]")
local aircraft, winsock, bench_frames, run_seconds = "A-10C", false, nil, nil
for i = 3, #arg do
    if arg[i] == "--aircraft" then
        aircraft = arg[i + 1]
    elseif arg[i] == "--winsock" then
        winsock = true
    elseif arg[i] == "--bench" then
        bench_frames = tonumber(arg[i + 1])
    elseif arg[i] == "--run" then
        run_seconds = tonumber(arg[i + 1])
    end
end

-- Unbuffered: Windows' C library buffers "line" as "full".
io.stdout:setvbuf("no")
local function say(...)
    io.stdout:write(table.concat({ ... }, " "), "\n")
end

local here = debug.getinfo(1, "S").source:match("^@(.*[/\\])") or "./"
local socket20 = dofile(here .. "luasocket20.lua")(real_socket, { winsock = winsock })

-- The installation's LuaSocket folder, reached only through the path a
-- script adds: socket.lua there loads socket.core, as 2.0's does.
local file = io.open(install .. "/LuaSocket/socket.lua", "wb")
if not file then
    os.execute(package.config:sub(1, 1) == "\\" and ('mkdir "' .. install .. '\\LuaSocket"')
        or ('mkdir -p "' .. install .. '/LuaSocket"'))
    file = assert(io.open(install .. "/LuaSocket/socket.lua", "wb"))
end
file:write('return require("socket.core")\n')
file:close()

-- The host's own state: nothing of LuaSocket loaded or on the paths.
package.loaded.socket, package.loaded["socket.core"] = nil, nil
for name in pairs(package.loaded) do
    if name:match("^socket%.") or name == "ltn12" or name == "mime" or name:match("^mime%.") then
        package.loaded[name] = nil
    end
end
package.path = "./?.lua"
package.cpath = "./?.dll"
package.preload["socket.core"] = function() return socket20 end

lfs = {
    writedir = function() return saved_games .. "/" end,
    currentdir = function() return install end,
}
package.loaded.lfs = lfs

log = { ERROR = 0, WARNING = 1, INFO = 2 }
log.write = function(name, _, text)
    say("log", tostring(name), tostring(text))
end

-- DCS's dofile names a chunk by its path, without "@".
dofile = function(path)
    local source = assert(io.open(path, "rb"))
    local text = source:read("*a")
    source:close()
    return assert(loadstring(text, path))()
end

local arguments = { [19] = 1, [26] = 1 } -- both warning flags shown
local devices = {}
function GetDevice(id)
    if not devices[id] then
        devices[id] = {
            SetCommand = function(_, command, value)
                say("command", tostring(id), tostring(command), string.format("%.1f", value))
            end,
            performClickableAction = function(_, command, value)
                say("click", tostring(id), tostring(command), string.format("%.1f", value))
            end,
            get_argument_value = function(_, argument)
                return arguments[argument] or 0
            end,
        }
    end
    return devices[id]
end

function LoGetSelfData()
    if not aircraft then
        return nil
    end
    return { Name = aircraft, LatLongAlt = { Lat = 0, Long = 0, Alt = 0 } }
end

local function call(name, ...)
    local callback = rawget(_G, name)
    if type(callback) == "function" then
        local ok, err = pcall(callback, ...)
        if not ok then
            say("error", name .. ": " .. tostring(err))
        end
    end
end

local export = saved_games .. "/Scripts/Export.lua"
local present = io.open(export, "rb")
if present then
    present:close()
    local ok, err = pcall(dofile, export)
    if not ok then
        say("error", "Export.lua: " .. tostring(err))
    end
end

local running = true
call("LuaExportStart")
say("started")
if bench_frames then
    dofile(here .. "frame_bench.lua")(bench_frames, real_socket.gettime, function()
        call("LuaExportBeforeNextFrame")
        call("LuaExportAfterNextFrame")
    end, say)
    call("LuaExportStop")
    os.exit(0)
end

local function command(line)
    local verb, rest = line:match("^(%S+)%s*(.*)$")
    if verb == "aircraft" then
        aircraft = rest ~= "none" and rest or nil
    elseif verb == "argument" then
        local number, value = rest:match("^(%d+)%s+(%S+)$")
        arguments[tonumber(number)] = tonumber(value)
    elseif verb == "stop" and running then
        running = false
        call("LuaExportStop")
        say("stopped")
    elseif verb == "start" and not running then
        running = true
        call("LuaExportStart")
        say("started")
    elseif verb == "quit" then
        if running then
            call("LuaExportStop")
        end
        os.exit(0)
    end
end

if run_seconds then
    local deadline = real_socket.gettime() + run_seconds
    while real_socket.gettime() < deadline do
        call("LuaExportBeforeNextFrame")
        call("LuaExportAfterNextFrame")
        real_socket.sleep(0.01)
    end
    call("LuaExportStop")
    say("stopped")
    os.exit(0)
end

local wait = dofile(here .. "commands.lua")(real_socket, command)
while true do
    if running then
        call("LuaExportBeforeNextFrame")
        call("LuaExportAfterNextFrame")
    end
    wait(0.01)
end
