-- Scripts that never end, in every runner: each stops at its instruction budget.
function Proxy:Init() while true do end end
function Proxy:Render() while true do pcall(function() while true do end end) end end
function Proxy:CameraChanged() tostring(setmetatable({}, {__tostring = tostring})) end
function Diver1:Loop() while true do end end
Diver1:AddCoroutine('Loop')
function F() while true do end end
Proxy:RegisterInCtrl('v', 't', true, 'F')
--teardown
while true do end
