#pragma once
// The scripted scene with a unit manager over it and two units, each a
// script object of the class "Unit" under its own name:
//
//   Diver1     root "Diver" at (10, 0, 0), mesh object "DiverBody"
//   Diver1_2   its clone: "Diver_2", "DiverBody_2"

#include "Scripting/LuaHelpers.h"
#include "Scripting/Unit.h"
#include "Scripting/UnitManager.h"

#include "ScriptedScene.h"

class ScriptedUnits : public ScriptedScene
{
protected:
    void SetUp() override
    {
        ScriptedScene::SetUp();
        m_pUnits = std::make_unique<UnitManager>();
        m_pUnits->SetScene(m_pScene.get());
        CUnit* pFirst = m_pUnits->CreateUnit("Diver", "DiverBody", "Diver1");
        ASSERT_NE(pFirst, nullptr);
        CUnit* pSecond = m_pUnits->CloneUnit("Diver1", "_2");
        ASSERT_NE(pSecond, nullptr);
        Bind(pFirst);
        Bind(pSecond);
    }

    void TearDown() override
    {
        CloseState();
        m_pUnits.reset();
        ScriptedScene::TearDown();
    }

    // The unit as the script object stored under its name.
    void Bind(CUnit* pUnit)
    {
        LuaBinding* pBinding = LuaClass<CUnit>::New(L);
        delete pBinding->Get<CUnit>();
        pBinding->pObject = pUnit;
        pBinding->bOwnedByScript = false;
        LuaSetGlobal(L, pUnit->GetName().c_str());
    }

    CUnit* Unit(const std::string& name) { return m_pUnits->FindUnit(name); }

    std::unique_ptr<UnitManager> m_pUnits;
};
