-- After the teardown, when the scene is deleted, no way leads to it again.
function Proxy:Render() Name = self:GetScene():GetObject('Marker'):GetName() end
--teardown
Name = Proxy:GetScene():GetObject('Marker'):GetName()
