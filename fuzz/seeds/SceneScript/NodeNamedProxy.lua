-- Scene nodes named "Proxy" and "Vector": their handles do not take over the globals.
local node = MainScene:GetObject('Proxy')
local again = MainScene:GetGeomObject('Proxy')
MainScene:GetObject('Vector'):SetPosition(1, 2, 3)
local p = MainScene:GetObject('Rock'):GetPosition()
function Proxy:Render() Position = MainScene:GetObject('Proxy'):GetPosition() end
node = nil again = nil
collectgarbage('collect')
--teardown
Proxy:GetScene()
collectgarbage('collect')
