-- Clones under one name without end: each is refused by the scene, and at
-- the state's limit the clone itself is refused.
local o = MainScene:GetObject('Rock')
for i = 1, 1e9 do o:Clone('') end
