-- Work spread over many runner calls of one entry, and lists that grow: one budget per entry, capped lists.
function Diver1:Spin() while true do local n = 0 for i = 1, 4e6 do n = n + 1 end coroutine.yield() end end
for i = 1, 100 do Diver1:AddCoroutine('Spin') end
function G() if Go then while true do end end end
for i = 1, 200 do Proxy:RegisterInCtrl('v' .. i, 'x', true, 'G') end
function F(v) Proxy:RegisterInCtrl('v', 't', true, 'F') end
Proxy:RegisterInCtrl('v', 't', true, 'F')
Go = true
function Proxy:Render() local s = string.rep('x', 65536) for i = 1, 1e9 do Proxy:RegisterInCtrl('v', 'x', false, s) end end
--teardown
Go = false
