-- A stand-in for the simulator, to check a Lantrel installation without
-- flying: it links to the running panel with the same module the simulator
-- uses, prints every frequency the panel sends, and sets the aircraft
-- identifier and the two statuses from its arguments and from commands typed
-- on standard input.
--
--   lua5.4 fakesim.lua [--id NAME] [--nav N] [--second N] [--port N] [--raw]
--
-- Commands, one a line:  id NAME | nav N | second N | quit
-- (and, for tests, "send TEXT", which writes TEXT to the panel as it is,
-- with \n and \r escapes and no line feed added).
--
-- LED colours: id VX2T turns the LUA LED orange, any other id green;
-- nav 1/2/3 turns the ILS LED blue/orange/green; second 1/2 turns the middle
-- LED orange/green; other values turn them red.

local here = (arg and arg[0] or ""):match("^(.*)[/\\]") or "."
package.path = here .. "/?.lua;" .. package.path

local socket = require("socket")
local lantrel = require("lantrel")

local function usage()
    io.stderr:write("usage: fakesim.lua [--id NAME] [--nav N] [--second N] [--port N] [--raw]\n")
    os.exit(2)
end

local settings = { raw = false }
local i = 1
while arg and arg[i] do
    local option = arg[i]
    if option == "--raw" then
        settings.raw = true
        i = i + 1
    elseif option == "--id" or option == "--nav" or option == "--second" or option == "--port" then
        if not arg[i + 1] then usage() end
        settings[option:sub(3)] = arg[i + 1]
        i = i + 2
    else
        usage()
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
if not port or port < 1 or port > 65535 or port % 1 ~= 0 then usage() end

local link = lantrel.new({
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
    elseif verb then
        io.stderr:write("unknown command: ", line, "\n")
    end
    return true
end

say("fakesim: linking to the panel on 127.0.0.1:" .. port .. "; type id/nav/second/quit")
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
