-- Name patterns of large programs over a scene of clones side by side and in a chain, and the hierarchy printed.
local g = MainScene:GetGeomObject('Rock')
for i = 1, 1000 do pcall(g.Clone, g, '_' .. i, 'Marker') end
for i = 1001, 1200 do pcall(g.Clone, g, '_' .. i, 'Rock_' .. (i - 1)) end
P = string.rep('.*', 1300) T = {}
function Proxy:Render() while true do MainScene:FillTableWithObjectNames(T, P) end end
function Proxy:CameraChanged() while true do MainScene:FillTableWithGeomObjectNames(T, P) end end
function Diver1:Print() while true do MainScene:GetObject('Marker'):PrintHierarchyToLog() coroutine.yield() end end
Diver1:AddCoroutine('Print')
--teardown
while true do pcall(MainScene.FillTableWithObjectNames, MainScene, {}, P) end
