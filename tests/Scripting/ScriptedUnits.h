#pragma once
// The scripted scene with a unit manager over a flat surface (31 by 31
// nodes of cell size 1 from the origin, at height 0) and two scripted
// units, each a script object of the class "Unit" under its own name whose
// coroutine runs Unit:Wander (it only yields):
//
//   Diver1     root "Diver" at (10, 0, 0), mesh object "DiverBody"
//   Diver1_2   its clone: "Diver_2", "DiverBody_2"

#include "Scripting/LuaHelpers.h"
#include "Scripting/Unit.h"
#include "Scripting/UnitManager.h"
#include "Scripting/WalkableSurface.h"

#include "MapSurface.h"
#include "ScriptedScene.h"

class ScriptedUnits : public ScriptedScene
{
protected:
    void SetUp() override
    {
        ScriptedScene::SetUp();
        ASSERT_TRUE(LoadMapSurface(m_Surface, m_Folder, std::vector<std::string>(31, std::string(31, '#'))));
        m_pUnits = std::make_unique<UnitManager>();
        m_pUnits->SetScene(m_pScene.get());
        m_pUnits->SetSurface(&m_Surface);
        m_pUnits->RegisterLua(L);
        ASSERT_TRUE(Run("function Unit:Wander() while true do coroutine.yield() end end"));
        ASSERT_NE(m_pUnits->CreateScriptedUnit("Diver", "DiverBody", "Diver1", "Wander", L), nullptr);
        ASSERT_NE(m_pUnits->CloneScriptedUnit("Diver1", "_2", "Wander", L), nullptr);
    }

    void TearDown() override
    {
        // The manager lets its script objects go before the state closes.
        m_pUnits.reset();
        CloseState();
        ScriptedScene::TearDown();
    }

    CUnit* Unit(const std::string& name) { return m_pUnits->FindUnit(name); }

    WalkableSurface m_Surface;
    std::unique_ptr<UnitManager> m_pUnits;
};
