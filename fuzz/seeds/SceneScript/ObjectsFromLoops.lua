-- Binding calls that make program objects, names and list entries,
-- repeated in loops: each stops at its limit with a logged refusal.
Keep = {}
for i = 1, 1e9 do Keep[i] = Unit() end
for i = 1, 1e5 do UnitManager:AddCustomPathPoint(i, 0, 0) Proxy:GetCtrlValue('Junk.' .. i) end
for i = 1, 1e4 do UnitManager:AddUnit('Diver', 'DiverBody', 'Diver1', 'Wander') end
