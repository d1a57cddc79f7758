-- Handles used after the scene's teardown: their methods log and return nothing.
Kept = MainScene:GetObject('Marker')
KeptGeom = MainScene:GetGeomObject('Rock')
Scene = MainScene
--teardown
assert(select('#', Kept:GetName()) == 0)
assert(select('#', KeptGeom:SetMaterial('Dark', 0)) == 0)
assert(select('#', Scene:GetObject('Marker')) == 0)
Kept.note = 'still a table'
collectgarbage('collect')
