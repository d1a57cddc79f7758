-- A handle stored under another name, its own global dropped, then collected.
Other = MainScene:GetObject('Rock')
Rock = nil
collectgarbage('collect')
Saved = {Other, MainScene:GetGeomObject('Spine')}
Other = nil
Spine = nil
collectgarbage('collect')
--teardown
Other = Saved[1]
Saved = nil
collectgarbage('collect')
Other:GetName()
