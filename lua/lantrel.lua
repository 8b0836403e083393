-- Simulator-side link to the Lantrel panel.
--
-- Call update() from the simulator's per-frame hook. It never blocks and never
-- raises: it connects to the panel (127.0.0.1:10300 unless told otherwise) in
-- the background,
-- reconnects with a growing pause when the panel is not there, hands every
-- frequency the panel sends to on_frequency, and sends the aircraft
-- identifier and the two statuses whenever they change, and all of them again
-- after each reconnect.
--
--   local lantrel = require("lantrel")
--   local link = lantrel.new({ on_frequency = function(text, mhz) ... end })
--   -- every frame:
--   link:set_identity(aircraft_name)
--   link:set_nav_status(nav_status)        -- type 1, the LED beside "ILS"
--   link:set_second_status(second_status)  -- type 2, the middle LED
--   link:update()
--
-- A new link to the same host and port retires the older one of the same Lua
-- state (a reloaded export script): the old one closes and stays closed.
-- close() ends the link until the next update(), which links again (a
-- simulator that stops one flight and starts another in the same state).
--
-- Needs LuaSocket 2.0 or later: X-Plane's FlyWithLua NG ships 3.0, DCS World
-- 2.0 (in its LuaSocket folder, which the module puts on the path when it
-- runs there). Runs on Lua 5.1 to 5.4 and LuaJIT. Its messages go to the
-- host's own log: FlyWithLua's logMsg, DCS's log.write, else standard error.

local M = {}

M.HOST = "127.0.0.1"
M.PORT = 10300
M.BACKOFF = { 1, 2, 4, 8, 15 }   -- seconds between attempts; the last one repeats
M.CONNECT_TIMEOUT = 3            -- a pending connect is abandoned after this
M.MAX_IN = 4096                  -- inbound bytes kept while waiting for a line feed
M.READ_BUDGET = 512             -- inbound bytes taken per update; the rest waits
M.MAX_RAW = 4096                 -- raw outbound bytes kept while the socket is busy
M.LOG_INTERVAL = 10              -- at most one log line per this many seconds

local unpack = table.unpack or unpack

-- The links of this Lua state by host and port, kept where a reloaded copy
-- of this module finds them too (a script may load it with dofile); weak, so
-- a link nobody holds any more is not kept alive by it.
local registry_name = "lantrel.links"
local links = package.loaded[registry_name]
if type(links) ~= "table" then
    links = setmetatable({}, { __mode = "v" })
    package.loaded[registry_name] = links
end

local function largest_backoff()
    local largest = 0
    for _, seconds in ipairs(M.BACKOFF) do
        largest = math.max(largest, seconds)
    end
    return largest
end

-- Seconds that only ever go forward. socket.gettime() is the wall clock,
-- which the user or time sync may set back by an hour: counted as no time at
-- all, such a jump never stretches a pause. A jump forward only ends one
-- early.
local function steady_clock(read)
    local last, total = nil, 0
    return function()
        local ok, now = pcall(read)
        now = ok and tonumber(now) or last or 0
        if last and now > last then
            total = total + (now - last)
        end
        last = now
        return total
    end
end

-- DCS World keeps LuaSocket in the LuaSocket folder of its installation,
-- its working folder, which no module path names until a script adds it.
local function add_host_socket_path()
    local lfs = rawget(_G, "lfs")
    if type(lfs) ~= "table" or type(lfs.currentdir) ~= "function" then
        return false
    end
    local ok, folder = pcall(lfs.currentdir)
    if not ok or type(folder) ~= "string" then
        return false
    end
    folder = folder:gsub("[/\\]$", "") .. "/LuaSocket/"
    if package.path:find(folder, 1, true) then
        return false
    end
    package.path = package.path .. ";" .. folder .. "?.lua"
    package.cpath = package.cpath .. ";" .. folder .. "?.dll"
    return true
end

-- The socket module, or nil and what to tell the pilot.
local function load_socket()
    local ok, module = pcall(require, "socket")
    if not ok and add_host_socket_path() then
        ok, module = pcall(require, "socket")
    end
    if ok and type(module) == "table" and type(module.tcp) == "function" then
        return module
    end
    local missing = "lantrel needs LuaSocket (the \"socket\" module), which this Lua (" .. tostring(_VERSION)
        .. ") cannot find: "
    -- The remedy is the host's own: a pilot's simulator never reads a
    -- package of the system's.
    if type(rawget(_G, "do_every_frame")) == "function" then
        return nil, missing .. "FlyWithLua NG brings it as Modules/socket.lua, which is missing or broken here; "
            .. "install FlyWithLua NG again"
    end
    if type(rawget(_G, "LoGetSelfData")) == "function" then
        return nil, missing .. "DCS World brings it in the LuaSocket folder of its installation, which is missing "
            .. "or broken here; repair DCS World (its updater's repair)"
    end
    return nil, missing .. "X-Plane's FlyWithLua NG and DCS World ship it (lantrel --hook-up installs the "
        .. "hook-up that finds it); on Debian or Ubuntu install the package lua-socket"
end

local function pack(...)
    return { n = select("#", ...), ... }
end

local Link = {}
Link.__index = Link

-- Where a host's pilot reads messages: FlyWithLua's logMsg (X-Plane's
-- Log.txt), DCS's log.write (dcs.log), else standard error.
local function default_log(message)
    local dcs_log = rawget(_G, "log")
    if type(dcs_log) == "table" and type(dcs_log.write) == "function" and dcs_log.INFO then
        dcs_log.write("LANTREL", dcs_log.INFO, message)
        return
    end
    local log_message = rawget(_G, "logMsg")
    if type(log_message) == "function" then
        log_message("Lantrel: " .. message)
        return
    end
    io.stderr:write("[lantrel] ", message, "\n")
end
M.default_log = default_log

-- Builds a link. Options, all optional:
--   on_frequency(text, mhz) the newest frequency the panel sent, "108.10" and 108.1,
--                           once per update that received one
--   on_line(line)           each raw line the panel sends, line feed included
--   on_state(state)         "connected" or "disconnected"
--   log(message)            where errors go, at a limited rate (the host's log by
--                           default, see default_log)
--   host                    the panel's address, "127.0.0.1"; another computer's
--                           when the panel runs there (see the README)
--   port                    the panel's port, 10300
--   socket                  the LuaSocket module to use (tests pass their own)
function M.new(options)
    options = options or {}
    local self = setmetatable({}, Link)
    self.log = options.log or default_log
    self.host = options.host or M.HOST
    self.port = options.port or M.PORT
    self.on_frequency = options.on_frequency
    self.on_line = options.on_line
    self.on_state = options.on_state
    self.phase = "idle"
    self.failures = 0
    self.next_attempt = 0
    self.inbox = ""
    self.wanted = {}    -- kind -> line that describes the current value
    self.given = {}     -- kind -> the value that line was made from
    self.sent = {}      -- kind -> line the panel has or will get on this connection
    self.queue = {}     -- whole lines not yet begun: { kind = k or nil, line = ... }
    self.raw_bytes = 0  -- bytes of raw entries in the queue
    self.partial = ""   -- the unsent rest of a line the socket took only in part
    self.last_log = nil
    self.suppressed = 0

    local problem
    self.socket = options.socket
    if not self.socket then
        self.socket, problem = load_socket()
    end
    if not self.socket then
        -- Said once, where the pilot reads; the link then does nothing, and
        -- the script that made it goes on.
        self.now = steady_clock(os.time)
        pcall(self.log, problem)
        self.phase = "unavailable"
        return self
    end
    self.now = steady_clock(self.socket.gettime)

    local key = tostring(self.host) .. ":" .. tostring(self.port)
    local older = links[key]
    if older and older ~= self then
        pcall(older.retire, older)
    end
    links[key] = self
    return self
end

function Link:report(message)
    local now = self.now()
    if self.last_log and now - self.last_log < M.LOG_INTERVAL then
        self.suppressed = self.suppressed + 1
        return
    end
    if self.suppressed > 0 then
        message = message .. " (" .. self.suppressed .. " more since the last report)"
    end
    self.last_log = now
    self.suppressed = 0
    pcall(self.log, message)
end

local function status_line(kind, value)
    local number = tonumber(value)
    -- The panel reads statuses as 32-bit ints.
    if not number or number ~= number or number >= 2 ^ 31 or number < -2 ^ 31 then
        return nil
    end
    return string.format("%d|%d\n", kind, math.floor(number))
end

-- The identifier travels between two separators; bytes that would split the
-- line or its fields are left out, and the panel takes lines of up to 99 bytes.
local function identity_line(name)
    local text = tostring(name):gsub("[|\r\n%z]", ""):sub(1, 64)
    return "0|" .. text .. "|\n"
end

-- Remembers the line that describes a value; a value that cannot be sent
-- (nil, not a number, out of range) leaves the previous one in place.
-- A simulator sets the same values frame after frame; those cost nothing.
local function want(self, kind, make_line, value)
    if value == nil or value == self.given[kind] then
        return
    end
    local ok, line = pcall(make_line, kind, value)
    if ok and line then
        self.wanted[kind] = line
        self.given[kind] = value
    end
end

function Link:set_identity(name)
    want(self, 0, function(_, value) return identity_line(value) end, name)
end

function Link:set_nav_status(status)
    want(self, 1, status_line, status)
end

function Link:set_second_status(status)
    want(self, 2, status_line, status)
end

-- The line that describes the current value of a kind (0, 1 or 2), or nil.
function Link:line_for(kind)
    return self.wanted[kind]
end

-- Sends bytes as they are, after what is already queued; for tests and
-- diagnostics. False when too much raw data is already waiting.
function Link:send_raw(bytes)
    bytes = tostring(bytes)
    if self.raw_bytes + #bytes > M.MAX_RAW then
        return false
    end
    self.raw_bytes = self.raw_bytes + #bytes
    self.queue[#self.queue + 1] = { line = bytes }
    return true
end

function Link:is_connected()
    return self.phase == "connected"
end

-- "idle", "connecting", "connected", "closed" (until the next update),
-- "retired" (for good: a newer link to the same panel replaced it) or
-- "unavailable" (no LuaSocket: said once in the log, and nothing is done).
function Link:state()
    return self.phase
end

-- Bytes waiting: received but not yet a whole line, and queued to send.
function Link:buffered()
    local out = #self.partial
    for _, entry in ipairs(self.queue) do
        out = out + #entry.line
    end
    return #self.inbox, out
end

function Link:set_state(state)
    if self.on_state then
        self.on_state(state)
    end
end

local function forget_connection(self)
    self.inbox = ""
    self.sent = {}
    self.queue = {}
    self.raw_bytes = 0
    self.partial = ""
end

function Link:drop(reason)
    if self.sock then
        pcall(self.sock.close, self.sock)
        self.sock = nil
    end
    local was_connected = self.phase == "connected"
    self.phase = "idle"
    forget_connection(self)
    self.failures = self.failures + 1
    local delay = M.BACKOFF[math.min(self.failures, #M.BACKOFF)]
    self.next_attempt = self.now() + delay
    if reason then
        self:report(reason)
    end
    if was_connected then
        self:set_state("disconnected")
    end
end

-- Connected is not yet linked: a panel that does not allow this computer
-- (--allow) accepts and closes at once, before its frequency line. The
-- attempts count as failed, and back off, until a line arrives.
function Link:connected()
    self.phase = "connected"
    self.heard = false
    forget_connection(self)
    self:set_state("connected")
end

function Link:start_connect()
    local sock, err = self.socket.tcp()
    if not sock then
        return self:drop("cannot create a socket: " .. tostring(err))
    end
    self.sock = sock
    sock:settimeout(0)
    if sock:connect(self.host, self.port) then
        return self:connected()
    end
    -- A non-blocking connect is usually still under way here, whatever the
    -- system calls that ("timeout", or a localized "in progress").
    self.phase = "connecting"
    self.connect_started = self.now()
end

-- Whether a connect under way has ended, without socket.select: LuaSocket's
-- select raises for descriptors from FD_SETSIZE (1024) up, which a simulator
-- holding many files hands out, and on Windows it never reports a refused
-- connect. Where LuaSocket has getoption (3.0 on), the socket's pending
-- error (SO_ERROR) tells a refusal on every system. A repeated connect
-- tells success ("already connected" on Unix, "Socket is already
-- connected" from Winsock) and, on Unix, a refusal. LuaSocket 2.0 (DCS
-- World) has no getoption: on Windows a refusal there shows only as a
-- connect that never ends, abandoned after CONNECT_TIMEOUT and backed off
-- like any other failed attempt.
function Link:check_connect()
    local sock = self.sock
    if sock.getoption then
        local failure = sock:getoption("error")
        if failure then
            return self:drop(not tostring(failure):lower():find("refused", 1, true)
                and ("connect to the panel failed: " .. tostring(failure)) or nil)
        end
    end
    local done, err = sock:connect(self.host, self.port)
    local said = tostring(err):lower()
    if done or said:find("already connected", 1, true) then
        return self:connected()
    end
    if said:find("refused", 1, true) then
        return self:drop(nil) -- the panel is not running
    end
    if self.now() - self.connect_started > M.CONNECT_TIMEOUT then
        -- Without getoption a panel that is not running looks like this.
        self:drop(sock.getoption and "connect to the panel timed out" or nil)
    end
end

-- Hands on the whole lines of the in-buffer in one pass; the in-buffer is
-- cut once, not once a line. Of the frequencies read in one update only the
-- newest reaches on_frequency: it is the one to tune to, and a panel gone
-- wild cannot make the frame pay a callback a line.
function Link:take_lines()
    local inbox = self.inbox
    local on_line = self.on_line
    local from, newest = 1, nil
    while true do
        local feed = inbox:find("\n", from, true)
        if not feed then
            break
        end
        if on_line then
            on_line(inbox:sub(from, feed))
        end
        if inbox:byte(from) == 48 and inbox:byte(from + 1) == 124 then -- "0|"
            newest = from
        end
        from = feed + 1
    end
    if from > 1 and not self.heard then
        self.heard = true
        self.failures = 0
        self.refusal_said = false
    end
    self.inbox = from > 1 and inbox:sub(from) or inbox
    if #self.inbox > M.MAX_IN then
        self.inbox = ""
        self:report("dropped an overlong line from the panel")
    end
    if newest and self.on_frequency then
        local text = inbox:match("^0|([^\r\n]*)", newest)
        self.on_frequency(text, tonumber(text))
    end
end

function Link:receive()
    -- At most READ_BUDGET bytes a frame, so a flood cannot stall the frame;
    -- what is left waits in the socket for the next frames.
    local data, err, partial = self.sock:receive(M.READ_BUDGET)
    local chunk = data or partial
    if chunk and #chunk > 0 then
        self.inbox = self.inbox .. chunk
        self:take_lines()
    end
    if err == "closed" and not self.heard then
        local said = self.refusal_said
        self.refusal_said = true
        self:drop(not said and string.format("the panel at %s:%d closes the connection at once: is this computer "
            .. "allowed there (--allow)?", self.host, self.port) or nil)
    elseif err == "closed" then
        self:drop(nil)
    elseif err and err ~= "timeout" then
        self:drop("receive failed: " .. tostring(err))
    end
end

-- Queues each value the panel does not have yet. A value whose earlier line
-- still waits unsent replaces that line, so a panel that stops reading costs
-- at most one line a kind and gets the newest values when it reads again.
function Link:queue_changes()
    for kind = 0, 2 do
        local line = self.wanted[kind]
        if line and self.sent[kind] ~= line then
            self.sent[kind] = line
            local replaced = false
            for _, entry in ipairs(self.queue) do
                if entry.kind == kind then
                    entry.line = line
                    replaced = true
                    break
                end
            end
            if not replaced then
                self.queue[#self.queue + 1] = { kind = kind, line = line }
            end
        end
    end
end

-- Sends what the socket takes now. A line taken in part is finished before
-- anything else, so the panel only ever receives whole lines.
function Link:flush()
    local sock = self.sock
    if self.partial ~= "" then
        local last, err, partial_last = sock:send(self.partial)
        self.partial = self.partial:sub((last or partial_last or 0) + 1)
        if err and err ~= "timeout" then
            return self:drop(err ~= "closed" and ("send failed: " .. tostring(err)) or nil)
        end
        if self.partial ~= "" then
            return
        end
    end
    if #self.queue == 0 then
        return
    end
    local lines = {}
    for i, entry in ipairs(self.queue) do
        lines[i] = entry.line
    end
    local last, err, partial_last = sock:send(table.concat(lines))
    local taken = last or partial_last or 0
    -- Entries wholly taken leave the queue; one taken in part leaves it too,
    -- its rest going to partial.
    local done, offset = 0, 0
    for i, entry in ipairs(self.queue) do
        if offset >= taken then
            break
        end
        local length = #entry.line
        if offset + length > taken then
            self.partial = entry.line:sub(taken - offset + 1)
        end
        if not entry.kind then
            self.raw_bytes = self.raw_bytes - length
        end
        offset = offset + length
        done = i
    end
    if done > 0 then
        local rest = {}
        for i = done + 1, #self.queue do
            rest[#rest + 1] = self.queue[i]
        end
        self.queue = rest
    end
    if err and err ~= "timeout" then
        self:drop(err ~= "closed" and ("send failed: " .. tostring(err)) or nil)
    end
end

function Link:step()
    if self.phase == "retired" or self.phase == "unavailable" then
        return
    end
    if self.phase == "closed" then
        self.phase = "idle"
        self.failures = 0
        self.next_attempt = 0
    end
    if self.phase == "idle" then
        local now = self.now()
        -- However the wall clock moved, no pause outlasts the largest step.
        if self.next_attempt - now > largest_backoff() then
            self.next_attempt = now + largest_backoff()
        end
        if now >= self.next_attempt then
            self:start_connect()
        end
    end
    if self.phase == "connecting" then
        self:check_connect()
    end
    if self.phase == "connected" then
        self:receive()
    end
    if self.phase == "connected" then
        self:queue_changes()
        self:flush()
    end
end

-- The one call for the frame hook: never raises, never blocks.
function Link:update()
    local ok, err = pcall(self.step, self)
    if not ok then
        pcall(self.drop, self, "error in the link: " .. tostring(err))
    end
    return ok
end

-- Ends the link; the next update() links again.
function Link:close()
    if self.sock then
        pcall(self.sock.close, self.sock)
        self.sock = nil
    end
    local was_connected = self.phase == "connected"
    forget_connection(self)
    if self.phase ~= "retired" and self.phase ~= "unavailable" then
        self.phase = "closed"
    end
    if was_connected then
        pcall(self.set_state, self, "disconnected")
    end
end

-- Ends the link for good: a newer link to the same panel took its place.
function Link:retire()
    self:close()
    self.phase = "retired"
end

-- Wraps a callback that the simulator calls (per frame, at start, at stop)
-- and that other tools may have set already: the result calls previous,
-- then ours, each under pcall so an error in one never stops the other, and
-- returns what previous returned. Errors go to log (stderr by default), at
-- most one every LOG_INTERVAL seconds, naming the side that failed: "the
-- previous callback", or ours by the given name ("the chained callback"
-- without one), since other add-ons chain the same hooks.
function M.chain(previous, ours, log, name)
    log = log or default_log
    local ours_label = name and (tostring(name) .. " callback") or "the chained callback"
    local now = steady_clock(os.time)
    local last_log = nil
    local function failed(which, err)
        local at = now()
        if not last_log or at - last_log >= M.LOG_INTERVAL then
            last_log = at
            pcall(log, which .. " failed: " .. tostring(err))
        end
    end
    return function(...)
        local results
        if previous then
            results = pack(pcall(previous, ...))
        end
        if ours then
            local ok, err = pcall(ours, ...)
            if not ok then
                failed(ours_label, err)
            end
        end
        if previous then
            if not results[1] then
                failed("the previous callback", results[2])
                return
            end
            return unpack(results, 2, results.n)
        end
    end
end

return M
