-- The stand-ins' commands on standard input, one a line, read between
-- frames: standard input as something socket.select can watch, unbuffered
-- so that no typed line waits where select cannot see it.
--
--   local wait = dofile("commands.lua")(socket, function(line) ... end)
--   wait(0.01)   -- between two frames: a command if one came, else a pause

return function(socket, command)
    local stdin = { getfd = function() return 0 end, dirty = function() return false end }
    io.stdin:setvbuf("no")
    local open = true
    return function(seconds)
        if not open then
            socket.sleep(seconds)
            return
        end
        local ready = socket.select({ stdin }, nil, seconds)
        if ready[stdin] then
            local line = io.stdin:read("*l")
            if line then
                command(line)
            else
                open = false
            end
        end
    end
end
