-- Calls whose work is the length of long strings, each charged by it: sorts of strings that differ at their ends, strings made again, gsub with long replacements, table.insert outside the table.
Big = {} for i = 1, 32 do Big[i] = string.rep('x', 1e6) .. i end
function Proxy:Init() while true do table.sort(Big) end end
function Proxy:Render() local s = string.rep('a', 1e5) local r = s:gsub('', string.rep('b', 600)) end
function Proxy:CameraChanged() while true do local s = string.format('%s', Big[1]) .. Big[2]:lower() end end
function Diver1:Insert() local t = {1, 2, 3} pcall(table.insert, t, 2 ^ 31, 0) pcall(table.insert, t, 0 / 0, 0) table.insert(t, -1e6, 0) end
Diver1:AddCoroutine('Insert')
function F() while true do print(Big[1], Big[2]) end end
Proxy:RegisterInCtrl('v', 't', true, 'F')
while true do local c = Big[1] < Big[2] end
--teardown
while true do local s = string.rep(Big[3], 1) .. table.concat(Big, '', 1, 2) end
