-- Recursions through the program's frames and the library's: each ends in a
-- Lua error ("C stack overflow", or the runners' nesting limit).
local function r() load(r) end
pcall(load, r)
local function f() return coroutine.resume(coroutine.create(f)) end
f()
local function w() return coroutine.wrap(w)() end
pcall(w)
local function g(s) return (s:gsub('.', g)) end
pcall(g, 'a')
pcall(print, setmetatable({}, {__tostring = print}))
function F(v) Proxy:RegisterInCtrl('v', 't', true, 'F') end
Proxy:RegisterInCtrl('v', 't', true, 'F')
--teardown
pcall(load, r)
f()
