-- The global Proxy dropped and collected: the runners still reach the proxy.
function Proxy:Render() Name = self:GetScene():GetObject('Rock'):GetName() end
function Proxy:CameraChanged() Seen = self:GetScene():GetObject('Marker') end
local keep = MainScene:GetObject('Rock')
Proxy = nil
MainScene = nil
collectgarbage('collect')
--teardown
collectgarbage('collect')
