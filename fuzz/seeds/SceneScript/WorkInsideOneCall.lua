-- Work inside one library call, where the instruction count does not run: each stops at its budget.
function Proxy:Init() string.find(string.rep('a', 200), string.rep('a*', 8) .. 'b') end
function Proxy:Render() while true do pcall(string.gsub, string.rep('(', 1e5), '%b()', print) end end
function Proxy:CameraChanged() local s = string.rep('a', 2 ^ 20) s:find(s:sub(2 ^ 19) .. 'b', 1, true) end
function Diver1:Sort() local t = {} for i = 1, 1e6 do t[i] = i end while true do table.sort(t) end end
Diver1:AddCoroutine('Sort')
function F() local t = {} for i = 1, 1e5 do t[i] = {} end while true do collectgarbage() end end
Proxy:RegisterInCtrl('v', 't', true, 'F')
for w in string.gmatch(string.rep('a', 200), string.rep('a-', 8) .. 'b') do end
--teardown
while true do pcall(string.match, string.rep('a', 1e5), '(a*)%1b') end
