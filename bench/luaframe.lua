-- What the simulator-side module costs a frame, against a stand-in panel in
-- six states. Each frame calls set_identity, set_nav_status,
-- set_second_status and update, as a simulator's per-frame hook would, and
-- only those calls are timed. The statuses change every 10 and 15 frames,
-- the identifier every 500: far more often than any aircraft's do. The stand-in panel is this same script in a
-- process of its own, as the real panel would be.
--
--   LUA_PATH="lua/?.lua;;" lua5.4 bench/luaframe.lua [frames per state]
--
-- Prints p50, p99 and max of one frame's calls in microseconds, p99 and max
-- of a plain Lua loop timed the same way in the same frames (what the clock
-- and the machine add; a stall there is not the module's), and the Lua heap
-- in KiB before the state, at its last frame (garbage included), and after
-- it, collected.

local socket = require("socket")
local lantrel = require("lantrel")

local FRAMES = tonumber(arg[1]) or 3000
local PORT = 10355

local function percentile(sorted, p)
    return sorted[math.max(1, math.ceil(#sorted * p))]
end

local function listen(backlog)
    local server = assert(socket.bind("127.0.0.1", PORT, backlog or 32))
    server:settimeout(0)
    return server
end

-- Stand-in panels. Each has serve(frame), called between frames, and stop().
local standins = {}

standins["reading"] = function()
    local server, peer = listen(), nil
    return {
        serve = function()
            peer = peer or server:accept()
            if peer then
                peer:settimeout(0)
                local _, err = peer:receive(65536)
                if err == "closed" then peer = nil end
            end
        end,
        stop = function() if peer then peer:close() end server:close() end,
    }
end

standins["refused"] = function()
    return { serve = function() end, stop = function() end }
end

standins["accepting, never reading"] = function()
    local server, peers = listen(), {}
    return {
        serve = function()
            local peer = server:accept()
            if peer then peers[#peers + 1] = peer end
        end,
        stop = function()
            for _, peer in ipairs(peers) do peer:close() end
            server:close()
        end,
    }
end

-- A full accept queue: further connects are never answered.
standins["never accepting"] = function()
    local server = listen(1)
    local fillers = {}
    for i = 1, 4 do
        local filler = socket.tcp()
        filler:settimeout(0)
        filler:connect("127.0.0.1", PORT)
        fillers[i] = filler
    end
    return {
        serve = function() end,
        stop = function()
            for _, filler in ipairs(fillers) do filler:close() end
            server:close()
        end,
    }
end

-- The panel goes away every 400 frames and is back 100 frames later.
standins["reset and restarted"] = function()
    local server, peer = listen(), nil
    return {
        serve = function(frame)
            local phase = frame % 400
            if phase == 300 then
                if peer then peer:close() peer = nil end
                server:close()
                server = nil
            elseif phase == 0 and not server then
                server = listen()
            end
            if server then
                peer = peer or server:accept()
                if peer then
                    peer:settimeout(0)
                    peer:receive(65536)
                end
            end
        end,
        stop = function() if peer then peer:close() end if server then server:close() end end,
    }
end

standins["flooding the module"] = function()
    local server, peer = listen(), nil
    local flood = string.rep("0|108.10\r\n", 6553)
    return {
        serve = function()
            peer = peer or server:accept()
            if peer then
                peer:settimeout(0)
                peer:send(flood)
                peer:receive(65536)
            end
        end,
        stop = function() if peer then peer:close() end server:close() end,
    }
end

local order = { "reading", "refused", "accepting, never reading", "never accepting", "reset and restarted",
                "flooding the module" }

-- The stand-in's side: serve for a while, then stop.
if arg[1] == "--standin" then
    local standin = standins[order[tonumber(arg[2])]]()
    io.stdout:write("ready\n")
    io.stdout:flush()
    local deadline = socket.gettime() + tonumber(arg[3])
    local frame = 0
    while socket.gettime() < deadline do
        frame = frame + 1
        standin.serve(frame)
        socket.sleep(0.001)
    end
    standin.stop()
    return
end

local interpreter = arg[-1] or "lua"
local script = arg[0]

print(string.format("%s, %d frames a state", rawget(_G, "jit") and jit.version or _VERSION, FRAMES))
print(string.format("%-26s %7s %7s %7s %9s %9s %7s %7s %7s", "state", "p50 us", "p99 us", "max us", "plain p99",
    "plain max", "heap0", "heap1", "heap2"))
for index, name in ipairs(order) do
    local seconds = FRAMES * 0.0012 + 1
    local standin = io.popen(string.format("%s %s --standin %d %f", interpreter, script, index, seconds))
    standin:read("*l")
    collectgarbage("collect")
    local heap_before = collectgarbage("count")
    local link = lantrel.new({ port = PORT, on_frequency = function() end, log = function() end })
    local times, plain = {}, {}
    local scratch = {}
    for frame = 1, FRAMES do
        local started = socket.gettime()
        link:set_identity("LTR-" .. math.floor(frame / 500))
        link:set_nav_status(math.floor(frame / 10) % 4)
        link:set_second_status(math.floor(frame / 15) % 3)
        link:update()
        local middle = socket.gettime()
        -- The plain loop: about as much Lua work as the calls above, minus
        -- the module.
        for i = 1, 50 do scratch[i] = i * frame end
        local ended = socket.gettime()
        times[frame] = (middle - started) * 1e6
        plain[frame] = (ended - middle) * 1e6
        socket.sleep(0.001)
    end
    local heap_connected = collectgarbage("count")
    link:close()
    link = nil
    standin:read("*a")
    standin:close()
    table.sort(times)
    table.sort(plain)
    local p50, p99, max = percentile(times, 0.5), percentile(times, 0.99), times[#times]
    local plain_p99, plain_max = percentile(plain, 0.99), plain[#plain]
    times, plain, scratch = nil, nil, nil
    collectgarbage("collect")
    print(string.format("%-26s %7.0f %7.0f %7.0f %9.0f %9.0f %7.0f %7.0f %7.0f", name, p50, p99, max, plain_p99,
        plain_max, heap_before, heap_connected, collectgarbage("count")))
end
