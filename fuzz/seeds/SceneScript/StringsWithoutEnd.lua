-- A loop of few instructions, each building a large string: the bytes count
-- toward the instruction budget, so the frame still ends.
function Proxy:Render() local s for i = 1, 1e9 do s = string.rep('x', 65536) .. i end end
