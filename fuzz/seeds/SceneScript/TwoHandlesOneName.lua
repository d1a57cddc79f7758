-- Two handles (and two kinds of handle) for one name, each dropped in turn.
local a = MainScene:GetObject('Rock')
local b = MainScene:GetObject('Rock')
local g = MainScene:GetGeomObject('Rock')
local h = MainScene:GetGeomObject('Rock')
a:OutputDebugInfo(true)
a = nil g = nil
collectgarbage('collect')
b:SetPosition(0, 0, 1) h:SetMaterial('Dark', 0)
b = nil h = nil
collectgarbage('collect')
--teardown
collectgarbage('collect')
