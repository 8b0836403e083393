-- Times a host stand-in's frame: the frame's callbacks as the host calls
-- them, FRAMES times, as fast as they go. Prints p50, p99 and max in µs, a
-- plain Lua loop timed the same way in the same frames (what the clock and
-- the machine add), and the Lua heap after a full collection at a tenth of
-- the frames and at the end: growth between the two is memory the frames
-- keep.
--
--   dofile("frame_bench.lua")(frames, clock, frame, say)

local function percentile(sorted, p)
    return sorted[math.max(1, math.ceil(#sorted * p))]
end

return function(frames, clock, frame, say)
    -- The timings' own tables are full-size before the first frame, so
    -- the heap figures count only what the frames keep.
    local times, plain, scratch = {}, {}, {}
    for index = 1, frames do
        times[index], plain[index] = 0, 0
    end
    local heap_early
    for index = 1, frames do
        local started = clock()
        frame()
        local middle = clock()
        for i = 1, 50 do scratch[i] = i * index end
        local ended = clock()
        times[index] = (middle - started) * 1e6
        plain[index] = (ended - middle) * 1e6
        if index == math.floor(frames / 10) then
            collectgarbage("collect")
            heap_early = collectgarbage("count")
        end
    end
    collectgarbage("collect")
    local heap_late = collectgarbage("count")
    table.sort(times)
    table.sort(plain)
    say(string.format("frames %d p50 %.1f p99 %.1f max %.0f plain-p99 %.1f plain-max %.0f heap-KiB %.1f %.1f",
        frames, percentile(times, 0.5), percentile(times, 0.99), times[#times], percentile(plain, 0.99),
        plain[#plain], heap_early, heap_late))
end
