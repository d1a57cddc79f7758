-- The scene deleted before the unit manager: the units went with the scene
-- and the manager makes none.
Kept = Diver1
--teardown
UnitManager:AddUnit('Diver', 'DiverBody', 'Diver3', 'Wander')
UnitManager:Clone('Diver1', '_3', 'Wander')
Kept:SetPosition(1, 2, 3)
UnitManager:AddCustomPathPoint(0, 0, 0)
UnitManager:BuildCustomPath('p', 'Points')
