-- LuaSocket 2.0's surface over the LuaSocket installed here, for the
-- stand-in of DCS World, which ships 2.0.2: the module's functions of 2.0,
-- and TCP objects with exactly 2.0.2's methods (src/tcp.c, tag v2.0.2) and
-- its error words. Above all there is no getoption, which came with 3.0.
--
-- With winsock set, errors are worded as 2.0.2's wsocket.c words them, and
-- a repeated connect never reports a refusal (Winsock reports a refused
-- non-blocking connect through select's except set and SO_ERROR only).
--
--   local socket = dofile("luasocket20.lua")(require("socket"), { winsock = false })

local TCP_METHODS = {
    "accept", "bind", "close", "connect", "dirty", "getfd", "getpeername", "getsockname", "getstats",
    "setstats", "listen", "receive", "send", "setfd", "setoption", "setpeername", "setsockname",
    "settimeout", "shutdown",
}

local WINSOCK_WORDS = {
    ["already connected"] = "Socket is already connected",
    ["connection refused"] = "Operation already in progress",
    ["Operation already in progress"] = "Operation already in progress",
}

return function(real, options)
    options = options or {}
    local module = {
        _VERSION = "LuaSocket 2.0.2",
        gettime = real.gettime,
        sleep = real.sleep,
        select = real.select,
        bind = real.bind,
        connect = real.connect,
        skip = real.skip,
        newtry = real.newtry,
        protect = real.protect,
    }

    local function wrap(sock)
        local object = {}
        for _, name in ipairs(TCP_METHODS) do
            local method = sock[name]
            if method then
                object[name] = function(_, ...)
                    return method(sock, ...)
                end
            end
        end
        if options.winsock then
            object.connect = function(_, ...)
                local done, err = sock:connect(...)
                return done, err and (WINSOCK_WORDS[err] or err)
            end
        end
        object.accept = function()
            local peer, err = sock:accept()
            return peer and wrap(peer), err
        end
        return setmetatable(object, { __tostring = function() return "tcp{2.0}: " .. tostring(sock) end })
    end

    module.tcp = function()
        local sock, err = real.tcp()
        if not sock then
            return nil, err
        end
        return wrap(sock)
    end
    return module
end
