-- Tests of the simulator-side link, against a panel stand-in served by
-- LuaSocket on loopback. Run: lua5.x test_lantrel.lua (with lua/ on LUA_PATH).

local socket = require("socket")

local globals_before = {}
for name in pairs(_G) do
    globals_before[name] = true
end

local lantrel = require("lantrel")

local tests = {}
local function test(name, body)
    tests[#tests + 1] = { name = name, body = body }
end

local function check(condition, message)
    if not condition then
        error(message or "check failed", 2)
    end
end

local function equal(actual, expected, what)
    if actual ~= expected then
        error(string.format("%s: expected %q, got %q", what or "value", tostring(expected), tostring(actual)), 2)
    end
end

-- A clock the tests move by hand, in front of the real socket module.
local function fake_clock_socket()
    local clock = { now = 1000 }
    local module = setmetatable({
        gettime = function() return clock.now end,
    }, { __index = socket })
    return module, clock
end

-- A panel stand-in: a listening socket on a free loopback port.
local function panel()
    local server = assert(socket.bind("127.0.0.1", 0))
    server:settimeout(5)
    local _, port = server:getsockname()
    return server, tonumber(port)
end

-- Calls update() until done() holds, at most for a few seconds.
local function pump(link, done)
    local deadline = socket.gettime() + 5
    while socket.gettime() < deadline do
        link:update()
        if done() then
            return true
        end
        socket.sleep(0.005)
    end
    return false
end

local function read_lines(peer, count)
    peer:settimeout(5)
    local lines = {}
    for _ = 1, count do
        local line, err = peer:receive("*l")
        check(line, "panel side did not receive a line: " .. tostring(err))
        lines[#lines + 1] = line
    end
    return lines
end

test("connects, and hands over each frequency even when split across reads", function()
    local server, port = panel()
    local received, raw, states = {}, {}, {}
    local link = lantrel.new({
        port = port,
        on_frequency = function(text, mhz) received[#received + 1] = { text, mhz } end,
        on_line = function(line) raw[#raw + 1] = line end,
        on_state = function(state) states[#states + 1] = state end,
    })
    check(pump(link, function() return link:is_connected() end), "no connection")
    local peer = assert(server:accept())
    equal(states[1], "connected", "state")

    peer:send("0|108.10\r\n0|110.")
    check(pump(link, function() return #received == 1 end), "first frequency missing")
    peer:send("35\r\n")
    check(pump(link, function() return #received == 2 end), "split frequency missing")
    equal(received[1][1], "108.10", "text")
    equal(received[1][2], 108.1, "number")
    equal(received[2][1], "110.35", "split text")
    equal(raw[1], "0|108.10\r\n", "raw line")

    peer:close()
    check(pump(link, function() return not link:is_connected() end), "disconnect not seen")
    equal(states[2], "disconnected", "state after close")
    link:close()
    server:close()
end)

test("sends identifier and statuses on connect, then only what changes", function()
    local server, port = panel()
    local link = lantrel.new({ port = port })
    link:set_identity("VX2T")
    link:set_nav_status(1)
    link:set_second_status(2)
    check(pump(link, function() return link:is_connected() end), "no connection")
    local peer = assert(server:accept())
    local lines = read_lines(peer, 3)
    equal(lines[1], "0|VX2T|", "identifier")
    equal(lines[2], "1|1", "navigation status")
    equal(lines[3], "2|2", "second status")

    -- Unchanged values are not sent again; a change is.
    for _ = 1, 10 do
        link:set_identity("VX2T")
        link:set_nav_status(1)
        link:set_second_status(2)
        link:update()
    end
    link:set_nav_status(3)
    link:update()
    equal(read_lines(peer, 1)[1], "1|3", "changed status")
    peer:settimeout(0.2)
    local extra = peer:receive("*l")
    equal(extra, nil, "nothing else")
    link:close()
    peer:close()
    server:close()
end)

test("reconnects by itself and sends the whole state again", function()
    local server, port = panel()
    local module, clock = fake_clock_socket()
    local link = lantrel.new({ port = port, socket = module })
    link:set_identity("A320")
    link:set_nav_status(2)
    check(pump(link, function() return link:is_connected() end), "no connection")
    local peer = assert(server:accept())
    equal(#read_lines(peer, 2), 2, "first state")

    peer:close()
    check(pump(link, function() return not link:is_connected() end), "disconnect not seen")
    -- The next attempt waits a second.
    link:update()
    equal(link:state(), "idle", "waits before retrying")
    clock.now = clock.now + 1
    check(pump(link, function() return link:is_connected() end), "no reconnection")
    peer = assert(server:accept())
    local lines = read_lines(peer, 2)
    equal(lines[1], "0|A320|", "identifier again")
    equal(lines[2], "1|2", "status again")
    link:close()
    peer:close()
    server:close()
end)

-- A panel that does not allow this computer (--allow) accepts and closes
-- at once, before its frequency line: each such attempt has failed, the
-- pauses grow, and the reason is said once.
test("backs off from a panel that closes each connection at once, and says why once", function()
    local server, port = panel()
    local module, clock = fake_clock_socket()
    local logged, heard = {}, false
    local link = lantrel.new({ port = port, socket = module, log = function(m) logged[#logged + 1] = m end,
        on_frequency = function() heard = true end })
    -- Whole seconds until the link tries again.
    local function pause()
        local waited = 0
        link:update()
        while link:state() == "idle" and waited < 60 do
            clock.now = clock.now + 1
            waited = waited + 1
            link:update()
        end
        return waited
    end
    local pauses = {}
    for _ = 1, 4 do
        check(pump(link, function() return link:is_connected() end), "no connection")
        assert(server:accept()):close()
        check(pump(link, function() return not link:is_connected() end), "the closing not seen")
        pauses[#pauses + 1] = pause()
    end
    equal(table.concat(pauses, ","), "1,2,4,8", "pauses")
    equal(#logged, 1, "said once")
    equal(logged[1], "the panel at 127.0.0.1:" .. port .. " closes the connection at once: is this computer "
        .. "allowed there (--allow)?", "what is said")

    -- A panel that answers resets the count.
    check(pump(link, function() return link:is_connected() end), "no connection")
    local peer = assert(server:accept())
    assert(peer:send("0|108.10\r\n"))
    check(pump(link, function() return heard end), "the line not read")
    peer:close()
    check(pump(link, function() return not link:is_connected() end), "the closing not seen")
    equal(pause(), 1, "the first pause again")
    link:close()
    server:close()
end)

test("retries a missing panel after 1, 2, 4, 8, 15, 15 seconds", function()
    local server, port = panel()
    server:close() -- nothing listens on this port now
    local module, clock = fake_clock_socket()
    local attempts = {}
    module.tcp = function()
        attempts[#attempts + 1] = clock.now
        return socket.tcp()
    end
    local link = lantrel.new({ port = port, socket = module, log = function() end })
    local start = clock.now
    -- Steps of 1/8 s add up exactly, so attempts land on whole seconds.
    for _ = 0, 50 * 8 do
        link:update()
        -- A refused connect may take a frame or two to show.
        for _ = 1, 20 do
            if link:state() ~= "connecting" then break end
            socket.sleep(0.001)
            link:update()
        end
        clock.now = clock.now + 0.125
    end
    local offsets = {}
    for i, at in ipairs(attempts) do
        offsets[i] = at - start
    end
    local expected = { 0, 1, 3, 7, 15, 30, 45 }
    for i, value in ipairs(expected) do
        equal(offsets[i], value, "attempt " .. i)
    end
    link:close()
end)

test("abandons a connect that never completes", function()
    local module, clock = fake_clock_socket()
    local closed = 0
    module.tcp = function()
        return {
            settimeout = function() end,
            connect = function() return nil, "timeout" end,
            getoption = function() return nil end,
            getpeername = function() return nil end,
            close = function() closed = closed + 1 end,
        }
    end
    local logged = {}
    local link = lantrel.new({ socket = module, log = function(message) logged[#logged + 1] = message end })
    link:update()
    equal(link:state(), "connecting", "pending")
    clock.now = clock.now + 2.9
    link:update()
    equal(link:state(), "connecting", "still pending")
    clock.now = clock.now + 0.2
    link:update()
    equal(link:state(), "idle", "abandoned")
    equal(closed, 1, "socket closed")
    check(logged[1] and logged[1]:find("timed out"), "reported")
end)

test("never raises into the frame, and logs at a limited rate", function()
    local server, port = panel()
    local module, clock = fake_clock_socket()
    local logged = {}
    local link = lantrel.new({
        port = port,
        socket = module,
        on_frequency = function() error("callback bug") end,
        log = function(message) logged[#logged + 1] = message end,
    })
    for _ = 1, 5 do
        check(pump(link, function() return link:is_connected() end), "no connection")
        local peer = assert(server:accept())
        peer:send("0|108.10\r\n")
        check(pump(link, function() return not link:is_connected() end), "error did not drop the link")
        peer:close()
        clock.now = clock.now + 1 -- past the reconnect pause, within the log interval
    end
    equal(#logged, 1, "log lines within the interval")
    check(logged[1]:find("callback bug"), "the error is named")
    -- Bad values are refused without raising.
    link:set_nav_status("abc")
    link:set_second_status(2 ^ 40)
    link:set_identity(setmetatable({}, { __tostring = function() error("no name") end }))
    equal(link:line_for(1), nil, "bad status ignored")
    link:close()
    server:close()
end)

test("keeps its buffers bounded when the panel stalls or floods", function()
    local module = fake_clock_socket()
    local sent_calls = 0
    local inbound = string.rep("x", 4000)
    module.tcp = function()
        return {
            settimeout = function() end,
            connect = function() return 1 end,
            close = function() end,
            send = function() sent_calls = sent_calls + 1; return nil, "timeout", 0 end,
            receive = function() return nil, "timeout", inbound end,
        }
    end
    local link = lantrel.new({ socket = module, log = function() end })
    for i = 1, 2000 do
        link:set_identity("AIRCRAFT-" .. i)
        link:set_nav_status(i)
        link:set_second_status(i)
        link:update()
        local waiting_in, waiting_out = link:buffered()
        check(waiting_out <= 3 * 100, "outgoing buffer grew to " .. waiting_out)
        check(waiting_in <= lantrel.MAX_IN + 4096, "incoming buffer grew to " .. waiting_in)
    end
    check(sent_calls > 0, "tried to send")
end)

-- A panel whose socket takes only some bytes now and then: what it gets must
-- be whole lines of the link, ending with the newest values.
test("sends only whole lines to a panel that stops reading, and the newest once it reads", function()
    local module = fake_clock_socket()
    local received, allowance = {}, 0
    module.tcp = function()
        return {
            settimeout = function() end,
            connect = function() return 1 end,
            close = function() end,
            receive = function() return nil, "timeout", "" end,
            send = function(_, data)
                local taken = math.min(allowance, #data)
                received[#received + 1] = data:sub(1, taken)
                allowance = allowance - taken
                if taken < #data then
                    return nil, "timeout", taken
                end
                return taken
            end,
        }
    end
    local link = lantrel.new({ socket = module, log = function() end })
    for frame = 1, 3000 do
        link:set_identity(string.format("LTR-c-%08d", frame))
        link:set_nav_status(frame % 7)
        link:set_second_status(frame)
        -- Mostly stalled, with a few bytes let through at odd moments.
        allowance = (frame % 97 == 0) and 7 or ((frame % 31 == 0) and 1 or 0)
        link:update()
    end
    allowance = math.huge
    for _ = 1, 5 do link:update() end

    local stream = table.concat(received)
    check(stream:sub(-1) == "\n", "the stream ends with a whole line")
    local last = {}
    for line in stream:gmatch("([^\n]*)\n") do
        local kind = line:match("^([012])|")
        check(kind, "not a line of the link: " .. line)
        if kind == "0" then
            check(line:match("^0|LTR%-c%-%d%d%d%d%d%d%d%d|$"), "cut or glued identifier: " .. line)
        else
            check(line:match("^[12]|%d+$"), "cut or glued status: " .. line)
        end
        last[kind] = line
    end
    equal(last["0"], "0|LTR-c-00003000|", "newest identifier")
    equal(last["1"], "1|" .. (3000 % 7), "newest navigation status")
    equal(last["2"], "2|3000", "newest second status")
end)

test("takes a flood from the panel a little at a time, losing no line", function()
    local server, port = panel()
    local count, most_in_a_frame = 0, 0
    local link = lantrel.new({ port = port, on_line = function() count = count + 1 end })
    check(pump(link, function() return link:is_connected() end), "no connection")
    local peer = assert(server:accept())
    local lines = 20000
    peer:settimeout(5)
    assert(peer:send(string.rep("0|108.10\r\n", lines)))
    local deadline = socket.gettime() + 10
    while count < lines and socket.gettime() < deadline do
        local before = count
        link:update()
        most_in_a_frame = math.max(most_in_a_frame, count - before)
    end
    equal(count, lines, "lines handed on")
    check(most_in_a_frame <= math.ceil(lantrel.READ_BUDGET / 10) + 1,
        "one frame handled " .. most_in_a_frame .. " lines")
    link:close()
    peer:close()
    server:close()
end)

test("takes a connect still under way whatever the system calls it", function()
    local module = fake_clock_socket()
    local done = false
    local fake = {
        settimeout = function() end,
        -- Winsock and localized systems word "in progress" as they like.
        connect = function()
            if done then return nil, "already connected" end
            return nil, "Operación en curso"
        end,
        getoption = function() return nil end,
        getpeername = function() return "127.0.0.1", 10300 end,
        close = function() end,
        receive = function() return nil, "timeout", "" end,
        send = function(_, data) return #data end,
    }
    module.tcp = function() return fake end
    local link = lantrel.new({ socket = module, log = function() end })
    link:update()
    equal(link:state(), "connecting", "still under way")
    link:update()
    equal(link:state(), "connecting", "still under way a frame later")
    done = true
    link:update()
    equal(link:state(), "connected", "connected once the system says so")
    link:close()
end)

-- Winsock's select never reports a refused connect, and LuaSocket's select
-- raises for descriptors from 1024 up: the link must do without it.
test("notices a refused connect within a frame or two, without select", function()
    local server, port = panel()
    server:close()
    local module = fake_clock_socket()
    module.select = function() error("select must not be used") end
    local logged = {}
    local link = lantrel.new({ port = port, socket = module, log = function(m) logged[#logged + 1] = m end })
    link:update()
    local frames = 1
    while link:state() == "connecting" and frames < 50 do
        socket.sleep(0.002)
        link:update()
        frames = frames + 1
    end
    equal(link:state(), "idle", "refusal noticed")
    check(frames <= 3, "noticed within a frame or two, not after " .. frames)
    equal(#logged, 0, "a refusal is not worth a log line")
    link:close()

    -- And a panel that is there is linked the same way.
    local server2, port2 = panel()
    local linked = lantrel.new({ port = port2, socket = module, log = function(m) logged[#logged + 1] = m end })
    check(pump(linked, function() return linked:is_connected() end), "no connection without select")
    linked:close()
    server2:close()
    equal(#logged, 0, "nothing logged")
end)

-- A simulator process holds many files; LuaSocket's select raises for
-- descriptors from 1024 up. Run with a descriptor limit above 1100.
-- Windows sockets are handles, not descriptors: nothing to test there.
if package.config:sub(1, 1) == "/" then
    test("links from a process that holds 1100 open files", function()
        local files = {}
        for i = 1, 1100 do
            local file = io.open("/dev/null", "r")
            if not file then
                for _, open in ipairs(files) do open:close() end
                local why = "only " .. (i - 1) .. " files could be opened (ulimit -n)"
                -- Under the test command a skip for want of a privilege fails.
                if os.getenv("LANTREL_STRICT_TESTS") then error(why) end
                print("# skipped: " .. why)
                return
            end
            files[i] = file
        end
        local server, port = panel()
        local logged = {}
        local link = lantrel.new({ port = port, log = function(m) logged[#logged + 1] = m end })
        link:set_nav_status(1)
        local ok = pump(link, function() return link:is_connected() end)
        link:update()
        local peer = ok and server:accept()
        local lines = peer and read_lines(peer, 1)
        for _, file in ipairs(files) do file:close() end
        check(ok, "no connection: " .. tostring(logged[1]))
        link:close()
        if peer then peer:close() end
        server:close()
        equal(lines and lines[1], "1|1", "the status line")
    end)
end

test("waits no longer than its largest step when the clock is set back or forward", function()
    local server, port = panel()
    server:close()
    local module, clock = fake_clock_socket()
    local attempts = 0
    module.tcp = function()
        attempts = attempts + 1
        return socket.tcp()
    end
    local link = lantrel.new({ port = port, socket = module, log = function() end })
    local function settle()
        link:update()
        for _ = 1, 50 do
            if link:state() ~= "connecting" then break end
            socket.sleep(0.001)
            link:update()
        end
    end
    settle()
    equal(attempts, 1, "first attempt at once")
    clock.now = clock.now - 3600 -- set back an hour while waiting
    for _ = 1, 16 * 8 do
        clock.now = clock.now + 0.125
        settle()
    end
    check(attempts >= 2, "attempted again within 16 seconds of a clock set back")
    local before = attempts
    clock.now = clock.now + 86400 -- and a day forward
    settle()
    equal(attempts, before + 1, "a jump forward ends the pause at once")
    link:close()
end)

test("a new link to the same panel retires the older one, as on a reload", function()
    local server, port = panel()
    local states = {}
    local first = lantrel.new({ port = port, on_state = function(s) states[#states + 1] = "first " .. s end })
    check(pump(first, function() return first:is_connected() end), "first not connected")
    local first_peer = assert(server:accept())
    local second = lantrel.new({ port = port, on_state = function(s) states[#states + 1] = "second " .. s end })
    equal(first:state(), "retired", "the older link is retired")
    equal(states[#states], "first disconnected", "and says so")
    first_peer:settimeout(5)
    local _, err = first_peer:receive(1)
    equal(err, "closed", "its connection is closed")
    for _ = 1, 20 do first:update() end
    equal(first:state(), "retired", "and stays closed")
    check(pump(second, function() return second:is_connected() end), "second not connected")
    -- A link to another port is another panel: left alone.
    local other = lantrel.new({ port = port + 1, log = function() end })
    equal(second:state(), "connected", "a link elsewhere retires nothing")
    other:close()
    second:close()
    server:close()
end)

test("links again on the next update after close(), as for a new flight", function()
    local server, port = panel()
    local states = {}
    local link = lantrel.new({ port = port, on_state = function(s) states[#states + 1] = s end })
    check(pump(link, function() return link:is_connected() end), "no connection")
    local peer = assert(server:accept())
    link:close()
    equal(link:state(), "closed", "closed")
    equal(states[#states], "disconnected", "said so")
    peer:close()
    check(pump(link, function() return link:is_connected() end), "not linked again after close()")
    equal(states[#states], "connected", "said so")
    link:close()
    server:close()
end)

-- Without LuaSocket on any path: a script running inside a simulator must
-- go on, and the pilot must read why nothing links.
local function without_socket(body)
    local saved_socket, saved_core = package.loaded.socket, package.loaded["socket.core"]
    local saved_preload, saved_path, saved_cpath = package.preload.socket, package.path, package.cpath
    package.loaded.socket, package.loaded["socket.core"], package.preload.socket = nil, nil, nil
    package.path, package.cpath = "", ""
    local ok, err = pcall(body)
    package.loaded.socket, package.loaded["socket.core"] = saved_socket, saved_core
    package.preload.socket, package.path, package.cpath = saved_preload, saved_path, saved_cpath
    if not ok then
        error(err, 0)
    end
end

test("says in the log that it needs LuaSocket, and never raises into the script", function()
    without_socket(function()
        local logged = {}
        local link = lantrel.new({ log = function(message) logged[#logged + 1] = message end })
        equal(link:state(), "unavailable", "state")
        check(logged[1] and logged[1]:find("needs LuaSocket", 1, true), "names LuaSocket: " .. tostring(logged[1]))
        check(logged[1]:find("lua-socket", 1, true), "names Debian's package: " .. logged[1])
        link:set_identity("A320")
        link:set_nav_status(1)
        check(link:update() == true, "update() runs")
        link:close()
        equal(#logged, 1, "said once")
    end)
end)

test("names the host's own remedy for a missing LuaSocket", function()
    for _, host in ipairs({
        { global = "do_every_frame", says = "install FlyWithLua NG again" },
        { global = "LoGetSelfData", says = "repair DCS World" },
    }) do
        rawset(_G, host.global, function() end)
        local ok, err = pcall(without_socket, function()
            local logged = {}
            lantrel.new({ log = function(message) logged[#logged + 1] = message end })
            check(logged[1] and logged[1]:find(host.says, 1, true), host.global .. ": " .. tostring(logged[1]))
            check(not logged[1]:find("lua-socket", 1, true), "no Debian package in a simulator: " .. logged[1])
        end)
        rawset(_G, host.global, nil)
        if not ok then
            error(err, 0)
        end
    end
end)

-- DCS World keeps LuaSocket 2.0 in its installation's LuaSocket folder,
-- lfs.currentdir(), on no module path.
test("finds LuaSocket in the folder DCS World keeps it in", function()
    local windows = package.config:sub(1, 1) == "\\"
    local install = (os.getenv("TEMP") or os.getenv("TMPDIR") or "/tmp") .. (windows and "\\" or "/")
        .. "lantrel-dcs-" .. os.time() .. "-" .. math.random(1000000)
    os.execute(windows and ('mkdir "' .. install .. '\\LuaSocket"') or ('mkdir -p "' .. install .. '/LuaSocket"'))
    local file = assert(io.open(install .. "/LuaSocket/socket.lua", "wb"))
    file:write('return { tcp = function() return nil, "stand-in" end, gettime = function() return 0 end, '
        .. 'from_dcs_folder = true }\n')
    file:close()
    without_socket(function()
        rawset(_G, "lfs", { currentdir = function() return install .. "\\" end })
        local ok, link = pcall(lantrel.new, { log = function() end })
        rawset(_G, "lfs", nil)
        check(ok, tostring(link))
        check(link.socket and link.socket.from_dcs_folder, "the installation's LuaSocket is used")
    end)
    os.execute(windows and ('rmdir /s /q "' .. install .. '"') or ('rm -rf "' .. install .. '"'))
end)

test("writes to the host's log: DCS's log.write, FlyWithLua's logMsg, else standard error", function()
    local lines = {}
    rawset(_G, "log", { INFO = 2, write = function(name, level, text) lines[#lines + 1] = { name, level, text } end })
    lantrel.default_log("hello DCS")
    rawset(_G, "log", nil)
    equal(lines[1] and lines[1][1], "LANTREL", "DCS log name")
    equal(lines[1][2], 2, "DCS level INFO")
    equal(lines[1][3], "hello DCS", "DCS text")
    rawset(_G, "logMsg", function(text) lines[#lines + 1] = text end)
    lantrel.default_log("hello X-Plane")
    rawset(_G, "logMsg", nil)
    equal(lines[2], "Lantrel: hello X-Plane", "FlyWithLua's logMsg")
end)

-- LuaSocket 2.0's TCP objects (DCS World's) have no getoption; with
-- Winsock's words, a repeated connect tells success but never a refusal.
local socket20 = dofile((debug.getinfo(1, "S").source:match("^@(.*[/\\])") or "./") .. "hosts/luasocket20.lua")
for _, winsock in ipairs({ false, true }) do
    local system = winsock and "Winsock's" or "Unix"
    test("links and hears the panel under LuaSocket 2.0, with " .. system .. " error words", function()
        local module = socket20(socket, { winsock = winsock })
        local server, port = panel()
        local heard = {}
        local link = lantrel.new({ port = port, socket = module, log = function() end,
            on_frequency = function(text) heard[#heard + 1] = text end })
        link:set_nav_status(1)
        check(pump(link, function() return link:is_connected() end), "no connection")
        local peer = assert(server:accept())
        equal(read_lines(peer, 1)[1], "1|1", "the status")
        peer:send("0|108.15\r\n")
        check(pump(link, function() return heard[1] end), "no frequency")
        equal(heard[1], "108.15", "frequency")
        link:close()
        peer:close()
        server:close()
    end)

    test("backs off from a panel that is not there under LuaSocket 2.0, with " .. system .. " error words",
        function()
        local server, port = panel()
        server:close()
        local module, clock = fake_clock_socket()
        local module20 = socket20(module, { winsock = winsock })
        module20.gettime = module.gettime
        local attempts = 0
        local tcp = module20.tcp
        module20.tcp = function()
            attempts = attempts + 1
            return tcp()
        end
        local logged = {}
        local link = lantrel.new({ port = port, socket = module20,
            log = function(message) logged[#logged + 1] = message end })
        -- Each attempt ends (refused, or given up after CONNECT_TIMEOUT),
        -- and the next waits 1, 2, 4 ... seconds.
        for _ = 1, 400 do
            link:update()
            socket.sleep(0.001)
            clock.now = clock.now + 0.1
        end
        -- 40 seconds of frames: attempts at 0, 1, 3, 7, 15, 30 when refusals
        -- are seen; fewer when each waits out its CONNECT_TIMEOUT.
        check(attempts >= 3 and attempts <= 6, "attempts backed off: " .. attempts)
        equal(#logged, 0, "a panel that is not running is not worth a log line")
        link:close()
    end)
end

test("chains onto the simulator's callbacks without breaking them", function()
    local calls = {}
    local previous = function(a, b)
        calls[#calls + 1] = "previous " .. tostring(a) .. " " .. tostring(b)
        return a + b, "and more"
    end
    local ours = function(a) calls[#calls + 1] = "ours " .. tostring(a) end
    local logged = {}
    local hook = lantrel.chain(previous, ours, function(message) logged[#logged + 1] = message end)
    local sum, more = hook(2, 3)
    equal(sum, 5, "previous's result")
    equal(more, "and more", "previous's second result")
    equal(calls[1], "previous 2 3", "previous first, with its arguments")
    equal(calls[2], "ours 2", "then ours")

    calls = {}
    local failing_previous = lantrel.chain(function() error("theirs broke") end, ours, function() end)
    failing_previous(1)
    equal(calls[1], "ours 1", "ours runs after a failing previous")

    calls = {}
    local failing_ours = lantrel.chain(previous, function() error("ours broke") end, function(message)
        logged[#logged + 1] = message
    end)
    equal(failing_ours(1, 1), 2, "previous's result despite our error")
    check(logged[#logged]:find("ours broke"), "our error is logged")
    check(logged[#logged]:find("^the chained callback failed"), "and named by its role: " .. logged[#logged])

    local named = lantrel.chain(function() error("theirs broke") end, function() error("mine broke") end,
        function(message) logged[#logged + 1] = message end, "lantrel")
    logged = {}
    named()
    check(logged[1]:find("^lantrel callback failed: .*mine broke"), "ours by its name: " .. tostring(logged[1]))

    calls = {}
    local alone = lantrel.chain(nil, ours)
    equal(alone(7), nil, "nothing to return without a previous callback")
    equal(calls[1], "ours 7", "ours runs alone")
end)

test("strips separators from the identifier", function()
    local link = lantrel.new({ socket = (fake_clock_socket()) })
    link:set_identity("VX|2T\r\n")
    equal(link:line_for(0), "0|VX2T|\n", "identifier line")
    link:set_identity(string.rep("A", 500))
    check(#link:line_for(0) < 99, "identifier line fits the panel's limit")
end)

test("leaves no globals behind", function()
    for name in pairs(_G) do
        check(globals_before[name], "new global: " .. tostring(name))
    end
end)

local passed, failed = 0, 0
for _, case in ipairs(tests) do
    local ok, err = pcall(case.body)
    if ok then
        passed = passed + 1
        print("ok - " .. case.name)
    else
        failed = failed + 1
        print("not ok - " .. case.name .. ": " .. tostring(err))
    end
end
-- LuaJIT says "Lua 5.1" too: its jit table tells it apart.
local runtime = rawget(_G, "jit") and jit.version or _VERSION
print(string.format("%s: %d passed, %d failed", (runtime:gsub(" ", "")), passed, failed))
os.exit(failed == 0 and 0 or 1)
