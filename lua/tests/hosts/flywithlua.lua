-- A stand-in for X-Plane with FlyWithLua NG, written from FlyWithLua's
-- public sources (src/FlyWithLua.cpp, Internals/FlyWithLua.ini and
-- FlyWithLua.exit), for running a hook-up as X-Plane runs it. Run it with
-- LuaJIT, FlyWithLua's Lua.
--
--   luajit flywithlua.lua XPLANE_FOLDER [--icao CODE] [--bench FRAMES]
--
-- With --bench it runs FRAMES frames as fast as it can, without reading
-- standard input, and prints what the per-frame chunk cost (see
-- frame_bench.lua).
--
-- What it does as FlyWithLua does:
-- - a Lua state of its own for each load: every Resources/plugins/
--   FlyWithLua/Scripts/*.lua, sorted by name, run as a file (chunk name
--   "@path"); Modules/ on package.path; socket.core preloaded, socket.lua
--   in Modules/ (the stand-in copies the one installed here there, as
--   FlyWithLua ships its own);
-- - do_every_frame, do_often and do_sometimes append their strings of code
--   to one chunk each, run every frame, every second and every ten seconds;
--   do_on_exit appends to the exit code;
-- - an error in a chunk, and XPLMGetDatai / XPLMSetDatai given no dataref,
--   stop every script (LuaIsRunning = false): nothing runs any more;
-- - a reload (another aircraft: command "icao", or "reload") runs the exit
--   code, closes the state (its sockets closed as lua_close collects them)
--   and loads every script again in a new one;
-- - datarefs: XPLMFindDataRef (nil for an unknown name), XPLMGetDatai,
--   XPLMSetDatai (an int dataref takes the integer part), dataref(), get(),
--   set() (an unknown name stops every script); PLANE_ICAO; logMsg.
--
-- Its world, on standard input, one command a line: set NAME VALUE (the
-- simulator changes a dataref), icao CODE (another aircraft: a reload),
-- reload, quit. On standard output: "dataref NAME VALUE" for each write by
-- a script, "log TEXT" for logMsg, "stopped" when the scripts stop,
-- "loaded N" after each load of N scripts.

local socket = require("socket")
local socket_core = package.loaded["socket.core"] or require("socket.core")

local root = assert(arg[1], "usage: luajit flywithlua.lua XPLANE_FOLDER [--icao CODE]")
local icao, bench_frames = "C172", nil
for i = 2, #arg do
    if arg[i] == "--icao" then
        icao = arg[i + 1]
    elseif arg[i] == "--bench" then
        bench_frames = tonumber(arg[i + 1])
    end
end

local fwl = root .. "/Resources/plugins/FlyWithLua/"
local scripts_dir, modules_dir = fwl .. "Scripts/", fwl .. "Modules/"

io.stdout:setvbuf("line")
local function say(...)
    io.stdout:write(table.concat({ ... }, " "), "\n")
end

-- FlyWithLua ships socket.lua in Modules/; so does the stand-in.
do
    local target = io.open(modules_dir .. "socket.lua", "rb")
    if target then
        target:close()
    else
        local source = package.searchpath and package.searchpath("socket", package.path)
        if not source then
            for candidate in package.path:gmatch("[^;]+") do
                local path = candidate:gsub("%?", "socket")
                local file = io.open(path, "rb")
                if file then
                    file:close()
                    source = path
                    break
                end
            end
        end
        local from = assert(io.open(assert(source, "no socket.lua here"), "rb"))
        local to = assert(io.open(modules_dir .. "socket.lua", "wb"))
        to:write(from:read("*a"))
        from:close()
        to:close()
    end
end

-- The simulator's datarefs: name -> { kind, value, writable }.
local datarefs = {
    ["sim/cockpit2/radios/actuators/nav1_frequency_hz"] = { kind = "int", value = 11090, writable = true },
    ["sim/cockpit2/radios/indicators/nav1_display_horizontal"] = { kind = "int", value = 0 },
    ["sim/cockpit2/radios/indicators/nav1_display_vertical"] = { kind = "int", value = 0 },
    ["sim/cockpit2/autopilot/approach_status"] = { kind = "int", value = 0 },
    ["sim/cockpit2/autopilot/glideslope_status"] = { kind = "int", value = 0 },
}
local handles = {} -- handle -> name; a handle is a userdata, as a dataref is
local handle_of = {}
local function handle(name)
    if not handle_of[name] then
        local h = newproxy()
        handle_of[name], handles[h] = h, name
    end
    return handle_of[name]
end

local running = false
local state = nil

local function stop(why)
    if running then
        running = false
        say("log", "FlyWithLua Error: " .. why)
        say("stopped")
    end
end

local function write_dataref(name, value)
    local ref = datarefs[name]
    if ref.kind == "int" then
        value = value >= 0 and math.floor(value) or math.ceil(value)
    end
    ref.value = value
    say("dataref", name, tostring(value))
end

local BASE = {
    "assert", "error", "ipairs", "next", "pairs", "pcall", "print", "rawequal", "rawget", "rawset", "select",
    "setmetatable", "getmetatable", "tonumber", "tostring", "type", "unpack", "xpcall", "collectgarbage",
    "gcinfo", "newproxy", "getfenv", "setfenv", "_VERSION",
}
local LIBRARIES = { "string", "table", "math", "os", "io", "debug", "coroutine", "bit", "jit" }

local function new_state()
    local env = {}
    for _, name in ipairs(BASE) do
        env[name] = _G[name]
    end
    for _, name in ipairs(LIBRARIES) do
        local copy = {}
        for key, value in pairs(_G[name] or {}) do
            copy[key] = value
        end
        env[name] = copy
    end
    env._G = env
    local package_table = {
        path = modules_dir .. "?.lua;" .. modules_dir .. "?/init.lua",
        cpath = "",
        config = package.config,
        loaded = {},
        preload = { ["socket.core"] = function() return socket_core end },
    }
    env.package = package_table
    for _, name in ipairs(LIBRARIES) do
        package_table.loaded[name] = env[name]
    end
    package_table.loaded._G = env

    local function in_state(chunk)
        if chunk then
            setfenv(chunk, env)
        end
        return chunk
    end
    env.loadstring = function(text, name)
        local chunk, err = loadstring(text, name)
        return in_state(chunk), err
    end
    env.load = env.loadstring
    env.loadfile = function(path)
        local chunk, err = loadfile(path)
        return in_state(chunk), err
    end
    env.dofile = function(path)
        return assert(env.loadfile(path))()
    end
    env.require = function(name)
        local loaded = package_table.loaded[name]
        if loaded ~= nil then
            return loaded
        end
        local loader = package_table.preload[name]
        if not loader then
            for pattern in package_table.path:gmatch("[^;]+") do
                local path = pattern:gsub("%?", (name:gsub("%.", "/")))
                local file = io.open(path, "rb")
                if file then
                    file:close()
                    loader = assert(env.loadfile(path))
                    break
                end
            end
        end
        if not loader then
            error("module '" .. name .. "' not found", 2)
        end
        local result = loader(name)
        if result == nil then
            result = true
        end
        if package_table.loaded[name] == nil then
            package_table.loaded[name] = result
        end
        return package_table.loaded[name]
    end

    local chunks = { frame = {}, often = {}, sometimes = {} }
    local exit_code = {}
    env.do_every_frame = function(code) chunks.frame[#chunks.frame + 1] = code end
    env.do_often = function(code) chunks.often[#chunks.often + 1] = code end
    env.do_sometimes = function(code) chunks.sometimes[#chunks.sometimes + 1] = code end
    env.do_on_exit = function(code) exit_code[#exit_code + 1] = code end
    env.logMsg = function(text) say("log", tostring(text)) end
    env.PLANE_ICAO = icao
    env.SYSTEM = "LIN"
    env.SCRIPT_DIRECTORY = scripts_dir
    env.MODULES_DIRECTORY = modules_dir

    env.XPLMFindDataRef = function(name)
        if datarefs[name] then
            return handle(name)
        end
        return nil
    end
    env.XPLMGetDatai = function(ref)
        if not handles[ref] then
            return stop("Wrong arguments to function XPLMGetDatai.")
        end
        local value = datarefs[handles[ref]].value
        return value >= 0 and math.floor(value) or math.ceil(value)
    end
    env.XPLMSetDatai = function(ref, value)
        if not handles[ref] or type(value) ~= "number" then
            return stop("Wrong arguments to function XPLMSetDatai.")
        end
        if datarefs[handles[ref]].writable then
            write_dataref(handles[ref], value)
        end
    end
    env.get = function(name)
        if not datarefs[name] then
            return stop("dataref " .. tostring(name) .. " does not exist")
        end
        return datarefs[name].value
    end
    env.set = function(name, value)
        if not datarefs[name] then
            return stop("dataref " .. tostring(name) .. " does not exist")
        end
        write_dataref(name, value)
    end
    env.dataref = function(variable, name)
        if not datarefs[name] then
            return stop("dataref " .. tostring(name) .. " does not exist")
        end
        env[variable] = datarefs[name].value
    end
    return { env = env, chunks = chunks, exit_code = exit_code }
end

local function compiled(state_, list)
    if #list == 0 then
        return nil
    end
    local chunk, err = loadstring(table.concat(list, "\n") .. "\n", "=FlyWithLua chunk")
    if not chunk then
        stop("Can't compile the chunk: " .. tostring(err))
        return nil
    end
    return setfenv(chunk, state_.env)
end

local function run_chunk(chunk, name)
    if running and chunk then
        local ok, err = pcall(chunk)
        if not ok then
            say("log", tostring(err))
            stop("Can't execute Lua chunk. The chunk who failed is: " .. name)
        end
    end
end

local function names_in(folder)
    local names = {}
    local listing = io.popen('ls -1 "' .. folder .. '" 2>/dev/null')
    for name in listing:lines() do
        if name:sub(1, 1) ~= "." and name:lower():match("%.lua$") then
            names[#names + 1] = name
        end
    end
    listing:close()
    table.sort(names)
    return names
end

local function close_state()
    if not state then
        return
    end
    if running then
        local exit = compiled(state, state.exit_code)
        if exit then
            local ok, err = pcall(exit)
            if not ok then
                say("log", "FlyWithLua Error: the exit code failed: " .. tostring(err))
            end
        end
    end
    -- lua_close: everything of the state is collected, its sockets closed.
    state = nil
    collectgarbage("collect")
    collectgarbage("collect")
end

local function load_state()
    close_state()
    running = true
    state = new_state()
    local count = 0
    for _, name in ipairs(names_in(scripts_dir)) do
        local chunk, err = state.env.loadfile(scripts_dir .. name)
        local ok = chunk ~= nil
        if chunk then
            ok, err = pcall(chunk)
        end
        if not ok then
            say("log", "FlyWithLua Error: Unable to load script file " .. scripts_dir .. name .. ": " .. tostring(err))
            running = false
            say("stopped")
            break
        end
        count = count + 1
    end
    state.frame = compiled(state, state.chunks.frame)
    state.often = compiled(state, state.chunks.often)
    state.sometimes = compiled(state, state.chunks.sometimes)
    say("loaded", tostring(count))
end

local function command(line)
    local verb, rest = line:match("^(%S+)%s*(.*)$")
    if verb == "set" then
        local name, value = rest:match("^(%S+)%s+(%S+)$")
        if datarefs[name] then
            datarefs[name].value = tonumber(value)
        end
    elseif verb == "icao" then
        icao = rest
        load_state()
    elseif verb == "reload" then
        load_state()
    elseif verb == "quit" then
        close_state()
        os.exit(0)
    end
end

load_state()
local here = debug.getinfo(1, "S").source:match("^@(.*[/\\])") or "./"
if bench_frames then
    dofile(here .. "frame_bench.lua")(bench_frames, socket.gettime, function()
        run_chunk(state.frame, "DO_EVERY_FRAME_CHUNK")
    end, say)
    say(running and "running" or "stopped")
    os.exit(0)
end
local second, ten_seconds = socket.gettime(), socket.gettime()
local wait = dofile(here .. "commands.lua")(socket, command)
while true do
    run_chunk(state and state.frame, "DO_EVERY_FRAME_CHUNK")
    local now = socket.gettime()
    if now - second >= 1 then
        second = now
        run_chunk(state and state.often, "DO_OFTEN_CHUNK")
    end
    if now - ten_seconds >= 10 then
        ten_seconds = now
        run_chunk(state and state.sometimes, "DO_SOMETIMES_CHUNK")
    end
    wait(0.01)
end
