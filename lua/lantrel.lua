-- Simulator-side link to the Lantrel panel.
--
-- Call update() from the simulator's per-frame hook. It never blocks and never
-- raises: it connects to the panel on 127.0.0.1:10300 in the background,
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
-- Needs LuaSocket 3.x; runs on Lua 5.1 to 5.4.

local M = {}

M.HOST = "127.0.0.1"
M.PORT = 10300
M.BACKOFF = { 1, 2, 4, 8, 15 }   -- seconds between attempts; the last one repeats
M.CONNECT_TIMEOUT = 3            -- a pending connect is abandoned after this
M.MAX_IN = 4096                  -- inbound bytes kept while waiting for a line feed
M.MAX_OUT = 4096                 -- outbound bytes kept while the socket is busy
M.LOG_INTERVAL = 10              -- at most one log line per this many seconds

local Link = {}
Link.__index = Link

local function default_log(message)
    io.stderr:write("[lantrel] ", message, "\n")
end

-- Builds a link. Options, all optional:
--   on_frequency(text, mhz) each frequency the panel sends, "108.10" and 108.1
--   on_line(line)           each raw line the panel sends, line feed included
--   on_state(state)         "connected" or "disconnected"
--   log(message)            where errors go, at a limited rate (stderr by default)
--   port                    the panel's port, 10300
--   socket                  the LuaSocket module to use (tests pass their own)
function M.new(options)
    options = options or {}
    local self = setmetatable({}, Link)
    self.socket = options.socket or require("socket")
    self.port = options.port or M.PORT
    self.on_frequency = options.on_frequency
    self.on_line = options.on_line
    self.on_state = options.on_state
    self.log = options.log or default_log
    self.state = "idle"
    self.failures = 0
    self.next_attempt = 0
    self.inbox = ""
    self.outbox = ""
    self.wanted = {}    -- kind -> line that describes the current value
    self.sent = {}      -- kind -> line already queued on this connection
    self.last_log = nil
    self.suppressed = 0
    return self
end

function Link:report(message)
    local ok, now = pcall(self.socket.gettime)
    now = ok and now or 0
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
local function want(self, kind, make_line, value)
    if value == nil then
        return
    end
    local ok, line = pcall(make_line, kind, value)
    if ok and line then
        self.wanted[kind] = line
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

function Link:is_connected()
    return self.state == "connected"
end

function Link:set_state(state)
    if self.on_state then
        self.on_state(state)
    end
end

function Link:drop(reason)
    if self.sock then
        pcall(self.sock.close, self.sock)
        self.sock = nil
    end
    local was_connected = self.state == "connected"
    self.state = "idle"
    self.inbox = ""
    self.outbox = ""
    self.sent = {}
    self.failures = self.failures + 1
    local delay = M.BACKOFF[math.min(self.failures, #M.BACKOFF)]
    self.next_attempt = self.socket.gettime() + delay
    if reason then
        self:report(reason)
    end
    if was_connected then
        self:set_state("disconnected")
    end
end

function Link:connected()
    self.state = "connected"
    self.failures = 0
    self.inbox = ""
    self.outbox = ""
    self.sent = {}
    self:set_state("connected")
end

function Link:start_connect()
    local sock, err = self.socket.tcp()
    if not sock then
        return self:drop("cannot create a socket: " .. tostring(err))
    end
    self.sock = sock
    sock:settimeout(0)
    local ok, connect_err = sock:connect(M.HOST, self.port)
    if ok then
        return self:connected()
    end
    if connect_err == "timeout" or connect_err == "Operation already in progress" then
        self.state = "connecting"
        self.connect_started = self.socket.gettime()
        return
    end
    self:drop(nil) -- the panel is not running: nothing worth logging
end

function Link:check_connect()
    local _, writable = self.socket.select(nil, { self.sock }, 0)
    if writable and writable[self.sock] then
        if self.sock:getpeername() then
            return self:connected()
        end
        return self:drop(nil) -- refused
    end
    if self.socket.gettime() - self.connect_started > M.CONNECT_TIMEOUT then
        self:drop("connect to the panel timed out")
    end
end

function Link:take_lines()
    while true do
        local feed = self.inbox:find("\n", 1, true)
        if not feed then
            break
        end
        local line = self.inbox:sub(1, feed)
        self.inbox = self.inbox:sub(feed + 1)
        if self.on_line then
            self.on_line(line)
        end
        local text = line:match("^0|([^\r\n]*)")
        if text and self.on_frequency then
            self.on_frequency(text, tonumber(text))
        end
    end
    if #self.inbox > M.MAX_IN then
        self.inbox = ""
        self:report("dropped an overlong line from the panel")
    end
end

function Link:receive()
    -- A bounded number of reads per frame, so a flood cannot stall the frame.
    for _ = 1, 16 do
        local data, err, partial = self.sock:receive(4096)
        local chunk = data or partial
        if chunk and #chunk > 0 then
            self.inbox = self.inbox .. chunk
            self:take_lines()
        end
        if err == "closed" then
            return self:drop(nil)
        elseif err then
            if err ~= "timeout" then
                self:drop("receive failed: " .. tostring(err))
            end
            return
        end
    end
end

function Link:queue_changes()
    for kind = 0, 2 do
        local line = self.wanted[kind]
        if line and self.sent[kind] ~= line then
            if #self.outbox + #line > M.MAX_OUT then
                -- The panel is not reading. Only the newest values matter, so
                -- start the queue again from them.
                self.outbox = ""
                self.sent = {}
                return self:queue_changes()
            end
            self.outbox = self.outbox .. line
            self.sent[kind] = line
        end
    end
end

function Link:flush()
    if self.outbox == "" then
        return
    end
    local last, err, partial_last = self.sock:send(self.outbox)
    if last then
        self.outbox = self.outbox:sub(last + 1)
    elseif err == "timeout" then
        self.outbox = self.outbox:sub((partial_last or 0) + 1)
    elseif err == "closed" then
        self:drop(nil)
    else
        self:drop("send failed: " .. tostring(err))
    end
end

function Link:step()
    if self.state == "idle" then
        if self.socket.gettime() >= self.next_attempt then
            self:start_connect()
        end
    end
    if self.state == "connecting" then
        self:check_connect()
    end
    if self.state == "connected" then
        self:receive()
    end
    if self.state == "connected" then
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

function Link:close()
    if self.sock then
        pcall(self.sock.close, self.sock)
        self.sock = nil
    end
    self.state = "closed"
end

return M
