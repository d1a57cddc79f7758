-- Chains of pcall within one instruction, through __call and unpack, on the
-- script's stack and on a coroutine's: each ends on LuaJIT's "stack
-- overflow" (or a missing argument), caught by the innermost pcall.
pcall(setmetatable({}, {__call = pcall}))
xpcall(setmetatable({}, {__call = pcall}), print)
local t = {} for i = 1, 200 do t[i] = pcall end
pcall(unpack(t))
function Proxy:Render() pcall(setmetatable({}, {__call = pcall})) end
function Diver1:Chain() while true do pcall(setmetatable({}, {__call = pcall})) coroutine.yield() end end
Diver1:AddCoroutine('Chain')
