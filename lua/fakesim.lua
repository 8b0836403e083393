-- A stand-in for the simulator, to check a Lantrel installation without
-- flying: it links to the running panel with the same module the simulator
-- uses, prints every frequency the panel sends, and sets the aircraft
-- identifier and the two statuses from its arguments and from commands typed
-- on standard input.
--
--   lua5.4 fakesim.lua [--id NAME] [--nav N] [--second N] [--host ADDRESS] [--port N] [--raw]
--
-- Commands, one a line:  id NAME | nav N | second N | quit
-- (and, for tests, "send TEXT", which writes TEXT to the panel as it is,
-- with \n and \r escapes and no line feed added, and "die", which ends the
-- program abruptly once all that has left).
--
-- LED colours: id VX2T turns the LUA LED orange, any other id green;
-- nav 1/2/3 turns the ILS LED blue/orange/green; second 1/2 turns the middle
-- LED orange/green; other values turn them red.

local here = (arg and arg[0] or ""):match("^(.*)[/\\]") or "."
package.path = here .. "/?.lua;" .. package.path

local USAGE = [[
usage: lantrel-fakesim [--id NAME] [--nav N] [--second N] [--host ADDRESS] [--port N] [--raw]

A stand-in simulator: links to the running Lantrel panel with the simulator's
own module, prints every frequency the panel sends, and sets the aircraft and
the two statuses from its options and from commands on standard input, one a
line: id NAME | nav N | second N | quit.

  --id NAME        the aircraft identifier (VX2T turns the LUA LED orange,
                   any other green)
  --nav N          the navigation status: 1 blue, 2 orange, 3 green ILS LED
  --second N       the second status: 1 orange, 2 green middle LED
  --host ADDRESS   the panel's computer (127.0.0.1)
  --port N         the panel's port (10300)
  --raw            also print every line the panel sends, escaped
  --help           this text

Needs LuaSocket (Debian: lua-socket). Commands are read from standard input
through socket.select, which works on Linux and macOS; on Windows give the
values as options.
]]

local function usage(to, status)
    to:write(USAGE)
    os.exit(status)
end

local has_socket, socket = pcall(require, "socket")
if not has_socket then
    io.stderr:write("lantrel-fakesim: needs LuaSocket, which this Lua (", _VERSION, ") cannot find: on Debian ",
        "or Ubuntu install the package lua-socket\n")
    os.exit(1)
end
local lantrel = require("lantrel")

local settings = { raw = false }
local i = 1
while arg and arg[i] do
    local option = arg[i]
    if option == "--raw" then
        settings.raw = true
        i = i + 1
    elseif option == "--help" or option == "-h" then
        usage(io.stdout, 0)
    elseif option == "--id" or option == "--nav" or option == "--second" or option == "--port"
        or option == "--host" then
        if not arg[i + 1] then usage(io.stderr, 2) end
        settings[option:sub(3)] = arg[i + 1]
        i = i + 2
    else
        io.stderr:write("lantrel-fakesim: unknown option ", tostring(option), "\n")
        usage(io.stderr, 2)
    end
end

local function say(text)
    io.stdout:write(text, "\n")
    io.stdout:flush()
end

local function escaped(text)
    return (text:gsub("\r", "\\r"):gsub("\n", "\\n"))
end

local port = tonumber(settings.port or lantrel.PORT)
if not port or port < 1 or port > 65535 or port % 1 ~= 0 then usage(io.stderr, 2) end
local host = settings.host or lantrel.HOST

local link = lantrel.new({
    host = host,
    port = port,
    on_frequency = function(text) say("frequency " .. text) end,
    on_line = function(line) if settings.raw then say("line " .. escaped(line)) end end,
    on_state = function(state) say(state) end,
    log = function(message) io.stderr:write("[fakesim] ", message, "\n") end,
})
link:set_identity(settings.id)
link:set_nav_status(settings.nav)
link:set_second_status(settings.second)

-- Standard input as something socket.select can watch. Unbuffered, so no
-- typed line waits in a buffer that select cannot see.
local stdin = { getfd = function() return 0 end, dirty = function() return false end }
local reading = true
io.stdin:setvbuf("no")

local function command(line)
    local verb, rest = line:match("^%s*(%S+)%s*(.-)%s*$")
    if verb == "id" then
        link:set_identity(rest)
    elseif verb == "nav" then
        link:set_nav_status(rest)
    elseif verb == "second" then
        link:set_second_status(rest)
    elseif verb == "send" then
        link:send_raw((rest:gsub("\\n", "\n"):gsub("\\r", "\r")))
    elseif verb == "quit" then
        return false
    elseif verb == "die" then
        -- For tests: ends abruptly once everything queued has left, as a
        -- simulator that crashes mid-line does.
        for _ = 1, 500 do
            link:update()
            local _, out = link:buffered()
            if out == 0 then break end
            socket.sleep(0.01)
        end
        os.exit(3)
    elseif verb then
        io.stderr:write("unknown command: ", line, "\n")
    end
    return true
end

say("fakesim: linking to the panel on " .. host .. ":" .. port .. "; type id/nav/second/quit")
while true do
    link:update()
    local readable
    if reading then
        readable = socket.select({ stdin }, nil, 0.02)
    else
        socket.sleep(0.02)
    end
    if readable and readable[stdin] then
        local line = io.stdin:read("*l")
        if not line then
            reading = false
        elseif not command(line) then
            break
        end
    end
end
link:close()
