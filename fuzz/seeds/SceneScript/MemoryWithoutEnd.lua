-- Memory without end: the allocation over the cap fails as a Lua error, and
-- the state goes on.
Hoard = {}
function Proxy:Render() for i = 1, 1e9 do Hoard[#Hoard + 1] = string.rep('x', 65536) .. i end end
local big = string.rep('y', 2 ^ 30)
