-- Lantrel for DCS World: links the panel from LuaExportStart to
-- LuaExportStop, shows the aircraft on the LUA LED, and in the A-10C tunes
-- the ILS receiver to the panel's frequency and shows its course and
-- glideslope warning flags on the other two LEDs. Other aircraft are linked
-- and named, and their radios left alone.
--
-- "lantrel --hook-up dcs" puts this folder (Scripts/Lantrel) in DCS's
-- Saved Games folder and one line at the end of Scripts/Export.lua that
-- runs it; "lantrel --unhook dcs" takes both away again.
--
-- Export.lua is shared by every tool: each keeps the functions that were
-- there before it and calls them, ours and theirs each under pcall, so a
-- fault in one never stops the other.
--
-- LEDs: the LUA LED blue once linked, then green with the aircraft's name;
-- the ILS LED blue while the A-10C's course warning flag is hidden (a
-- localizer is received); the middle LED orange while its glideslope
-- warning flag is hidden.

local PORT = 10300 -- the panel's --port; lantrel --hook-up writes it here

local function say(message)
    log.write("LANTREL", log.INFO, message)
end

local folder = lfs.writedir() .. "Scripts/Lantrel/"
local lantrel = dofile(folder .. "lantrel.lua")

local ILS = 53 -- the A-10C's ILS control panel
local MHZ_KNOB, CHANNEL_KNOB = 3002, 3003 -- 0 to 0.3 for 108 to 111; 0 to 0.9 over the channels
local COURSE_FLAG, GLIDESLOPE_FLAG = 19, 26 -- ADI warning flags, 1 when shown
local CHANNELS = { ["10"] = 0, ["15"] = 1, ["30"] = 2, ["35"] = 3, ["50"] = 4,
                   ["55"] = 5, ["70"] = 6, ["75"] = 7, ["90"] = 8, ["95"] = 9 }
local TUNED = { ["A-10C"] = true, ["A-10C_2"] = true }
local IDENTITY_EVERY = 30 -- frames between looks at the aircraft

local aircraft, frequency, tuned_to
local untuned_said = {}
local frames = 0
local stopped = false

local function tune()
    if not frequency or not TUNED[aircraft] or tuned_to == frequency then
        return
    end
    local mhz, channel = frequency:match("^(1%d%d)%.(%d%d)$")
    local mhz_step, channel_step = tonumber(mhz) and tonumber(mhz) - 108, CHANNELS[channel]
    if not mhz_step or mhz_step < 0 or mhz_step > 3 or not channel_step then
        return
    end
    local device = GetDevice(ILS)
    if device then
        device:SetCommand(MHZ_KNOB, mhz_step / 10)
        device:SetCommand(CHANNEL_KNOB, channel_step / 10)
        tuned_to = frequency
    end
end

local link = lantrel.new({
    port = PORT,
    log = say,
    on_frequency = function(text)
        frequency = text
        tune()
    end,
    -- A new link tunes again: the knobs may have been turned meanwhile.
    on_state = function()
        tuned_to = nil
    end,
})

local function look_at_aircraft()
    local data = LoGetSelfData and LoGetSelfData()
    local name = type(data) == "table" and data.Name or nil
    if name ~= aircraft then
        aircraft, tuned_to = name, nil
        if name and not TUNED[name] and not untuned_said[name] then
            untuned_said[name] = true
            say("the " .. name .. "'s ILS is not tuned by Lantrel (only the A-10C's is); "
                .. "the panel shows the link and the aircraft")
        end
    end
end

local function flag_hidden(argument)
    local cockpit = GetDevice(0)
    return cockpit and cockpit:get_argument_value(argument) < 0.5
end

local function frame()
    if stopped then
        return
    end
    if frames % IDENTITY_EVERY == 0 then
        look_at_aircraft()
    end
    frames = frames + 1
    link:set_identity(aircraft)
    -- Another aircraft's flags are not these arguments: its LEDs stay red.
    local tuned = TUNED[aircraft]
    link:set_nav_status(tuned and flag_hidden(COURSE_FLAG) and 1 or 0)
    link:set_second_status(tuned and flag_hidden(GLIDESLOPE_FLAG) and 1 or 0)
    if tuned then
        tune()
    end
    link:update()
end

LuaExportStart = lantrel.chain(LuaExportStart, function()
    stopped, frames = false, 0
end, say, "Lantrel's LuaExportStart")
LuaExportAfterNextFrame = lantrel.chain(LuaExportAfterNextFrame, frame, say, "Lantrel's LuaExportAfterNextFrame")
LuaExportStop = lantrel.chain(LuaExportStop, function()
    stopped = true
    link:close()
end, say, "Lantrel's LuaExportStop")
