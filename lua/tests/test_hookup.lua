-- The README's hook-up, run as simulators run export scripts: a stand-in host
-- copies lantrel.lua and the README's block (as Export.lua) into a user folder
-- whose path has spaces and non-ASCII letters, and runs it with dofile from
-- another working directory, with a module path that does not include that
-- folder. Then it reloads the script in the same Lua state, as simulators do.
-- It does all of that twice: with Lua's own dofile, whose chunk names
-- begin with "@", and with DCS World's, whose chunk names are the bare path.
--
--   lua5.x test_hookup.lua README.md lantrel.lua SCRATCH_FOLDER [SECONDS]

local socket = require("socket")

local readme_path, module_path, scratch, seconds = arg[1], arg[2], arg[3], tonumber(arg[4] or "4")

local passed, failed = 0, 0
local function result(ok, name, why)
    if ok then
        passed = passed + 1
        print("ok - " .. name)
    else
        failed = failed + 1
        print("not ok - " .. name .. ": " .. tostring(why))
    end
end

local function slurp(path)
    local file = assert(io.open(path, "rb"))
    local text = file:read("*a")
    file:close()
    return text
end

local function write(path, text)
    local file = assert(io.open(path, "wb"))
    file:write(text)
    file:close()
end

local block = slurp(readme_path):match("<!%-%- hook%-up[^\n]*%-%->\n```lua\n(.-)```")
assert(block, "the README has no hook-up block")

-- A panel stand-in on a free port; the block's port is the one change made.
local server = assert(socket.bind("127.0.0.1", 0))
server:settimeout(0)
local _, port = server:getsockname()
assert(block:find("port = 10300", 1, true), "the block names the port")
local script = block:gsub("port = 10300", "port = " .. port)

local folder = scratch .. "/Saved Games/Ñandú/Scripts/"
assert(os.execute('mkdir -p "' .. folder .. '"'))
write(folder .. "lantrel.lua", slurp(module_path))
write(folder .. "Export.lua", script)

-- The host's own Lua state: nothing of the folder on its paths.
package.path = "./?.lua"
package.loaded.lantrel = nil
aircraft_name, localizer_status, other_status = "A320", 1, 2

peers = {}
local function serve()
    local peer = server:accept()
    while peer do
        peer:settimeout(0)
        peers[#peers + 1] = { socket = peer, open = true, lines = {} }
        peer = server:accept()
    end
    for _, entry in ipairs(peers) do
        if entry.open then
            local line, err = entry.socket:receive("*l")
            while line do
                entry.lines[#entry.lines + 1] = line
                line, err = entry.socket:receive("*l")
            end
            if err == "closed" then
                entry.open = false
            end
        end
    end
end
local function frames(duration, without_frames)
    local deadline = socket.gettime() + duration
    while socket.gettime() < deadline do
        if not without_frames then
            OnFrame()
        end
        serve()
        socket.sleep(0.01)
    end
end
local function open_count()
    local count = 0
    for _, entry in ipairs(peers) do
        if entry.open then count = count + 1 end
    end
    return count
end

local loaders = {
    ["Lua's dofile"] = dofile,
    ["DCS World's dofile"] = function(path)
        local file = assert(io.open(path, "rb"))
        local text = file:read("*a")
        file:close()
        return assert((loadstring or load)(text, path))()
    end,
}
for _, loader in ipairs({ "Lua's dofile", "DCS World's dofile" }) do
    local load_script = loaders[loader]
    if OnStop then
        OnStop()
    end
    OnFrame, OnStop = nil, nil
    for _, entry in ipairs(peers) do
        pcall(entry.socket.close, entry.socket)
    end
    peers = {}
    local ok, err = pcall(load_script, folder .. "Export.lua")
    result(ok, "the README's block runs by " .. loader .. " from another folder", err)
    if ok then
        frames(0.5)
        result(#peers == 1 and open_count() == 1, loader .. ": it links", #peers .. " connections, " .. open_count() .. " open")
        local first = peers[1]
        local lines = first and table.concat(first.lines, ",") or ""
        result(lines == "0|A320|,1|1,2|2", loader .. ": it sends the aircraft and the statuses", lines)

        -- Reloaded mid-flight: the same script again, in the same state.
        ok, err = pcall(load_script, folder .. "Export.lua")
        result(ok, loader .. ": the block runs again on a reload", err)
        frames(0.5)
        local linked = #peers
        result(first and not first.open, loader .. ": the first link closes on the reload", "it stayed open")
        result(open_count() == 1, loader .. ": one link after the reload", open_count() .. " open")
        frames(seconds)
        result(#peers == linked and open_count() == 1,
            loader .. ": and it stays the only one for " .. seconds .. " s", (#peers - linked) .. " more connections")

        -- A stop, then a new flight in the same state.
        OnStop()
        frames(0.3, true)
        result(open_count() == 0, loader .. ": the stop closes the link", open_count() .. " open")
        frames(0.5)
        result(open_count() == 1, loader .. ": the next flight links again", open_count() .. " open")
    end
end

local runtime = rawget(_G, "jit") and jit.version or _VERSION
print(string.format("%s hook-up: %d passed, %d failed", (runtime:gsub(" ", "")), passed, failed))
os.exit(failed == 0 and 0 or 1)
