-- Lantrel for X-Plane 11/12 with FlyWithLua NG: tunes NAV1 to the panel's
-- frequency when the panel links and on every knob step, and shows NAV1 on
-- the panel's LEDs. "lantrel --hook-up xplane" puts it in FlyWithLua's
-- Scripts folder (and the module in Modules); "lantrel --unhook xplane"
-- takes both away again.
--
-- LEDs: the LUA LED blue once linked, then green with the aircraft's ICAO
-- code; the ILS LED blue while NAV1 receives a localizer, orange while the
-- autopilot's approach mode is armed, green once it has captured; the
-- middle LED orange while NAV1 receives a glideslope, green once the
-- autopilot has captured it.
--
-- FlyWithLua joins the per-frame code of every script into one chunk and
-- stops all of the pilot's scripts when it raises, or when a dataref
-- function is handed something that is not a dataref: the frame runs under
-- pcall, and a dataref is only used once XPLMFindDataRef has found it.
-- A reload (another aircraft or airport, "Reload all Lua script files")
-- runs the exit code, which unlinks, and then this script again in a new
-- Lua state, which links again.

local PORT = 10300 -- the panel's --port; lantrel --hook-up writes it here

local function say(message)
    logMsg("Lantrel: " .. message)
end

local found, lantrel = pcall(require, "lantrel")
if not found then
    say("the module lantrel.lua is missing from FlyWithLua's Modules folder (" .. tostring(lantrel)
        .. "); run lantrel --hook-up xplane again")
    return
end

local DATAREFS = {
    frequency = "sim/cockpit2/radios/actuators/nav1_frequency_hz", -- int, 10 kHz: 108.10 MHz is 10810
    localizer = "sim/cockpit2/radios/indicators/nav1_display_horizontal",
    glideslope = "sim/cockpit2/radios/indicators/nav1_display_vertical",
    approach = "sim/cockpit2/autopilot/approach_status", -- 0 off, 1 armed, 2 captured
    glideslope_mode = "sim/cockpit2/autopilot/glideslope_status", -- the same
}

local refs = {}
for key, name in pairs(DATAREFS) do
    refs[key] = XPLMFindDataRef(name)
end
if not refs.frequency then
    say("this X-Plane has no " .. DATAREFS.frequency .. ": the panel cannot tune NAV1 here")
end

local function read(ref)
    if ref then
        return XPLMGetDatai(ref) or 0
    end
    return 0
end

-- "108.15" is 10815: read from the text, so no rounding of 108.15 * 100
-- can set 10814.
local function tune(text)
    local mhz, hundredths = tostring(text):match("^(1[01]%d)%.(%d%d)$")
    if mhz and refs.frequency then
        XPLMSetDatai(refs.frequency, tonumber(mhz) * 100 + tonumber(hundredths))
    end
end

local function nav_status()
    local approach = read(refs.approach)
    if approach == 2 then
        return 3
    elseif approach == 1 then
        return 2
    elseif read(refs.localizer) ~= 0 then
        return 1
    end
    return 0
end

local function second_status()
    if read(refs.glideslope_mode) == 2 then
        return 2
    elseif read(refs.glideslope) ~= 0 then
        return 1
    end
    return 0
end

local link = lantrel.new({ port = PORT, on_frequency = tune, log = say })
local identity = rawget(_G, "PLANE_ICAO")

LANTREL_HOOKUP = {
    frame = lantrel.chain(nil, function()
        link:set_identity(identity)
        link:set_nav_status(nav_status())
        link:set_second_status(second_status())
        link:update()
    end, say, "the hook-up's frame"),
    stop = function()
        link:close()
    end,
}

do_every_frame("if LANTREL_HOOKUP then LANTREL_HOOKUP.frame() end")
do_on_exit("if LANTREL_HOOKUP then pcall(LANTREL_HOOKUP.stop) end")
