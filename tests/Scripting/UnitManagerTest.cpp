/*
 * Tests how UnitManager creates, clones, removes and scripts units, and how it predicts and
 * resolves collisions between them. UnitManagerTest writes a scene file with a dummy holding a
 * skinned body, a bone and a lamp, loads it and binds a fresh manager to the scene.
 * UnitManagerScriptTest adds a walkable net, a Lua state with the Unit class and the manager's
 * table, and one scripted unit whose coroutine counts its resumes in the global swims.
 * UnitCollisionTest starts the debug timer before the scene, loads a net of 5-wide cells and makes
 * units A and B, which Walk sets on straight paths; as s_bAvoidCollisions is static, its TearDown
 * switches it off again.
 */
#include "Scripting/UnitManager.h"

#include "Graphics/Mesh.h"
#include "Graphics/MeshMessages.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "Scripting/Unit.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/DebugTimer.h"
#include "TestSupport/LogCapture.h"

#include "UnitGlobal.h"
#include "LuaEval.h"
#include "MapSurface.h"
#include "ScriptedScene.h"
#include "SkinMessages.h"
#include "TestSceneFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A creature: a dummy at (10, 20, 5) holding a skinned body 6 wide and 10
// deep, a bone and a lamp.
class UnitManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test device must exist before the render device and the scene are given it.
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
        ScenePack::Scene file;
        AddMaterial(file, "Plain", "");
        AddGeomObject(file, "Creature01Dummy01", nullptr, Translation(10, 20, 5));
        ScenePack::MeshFrame* pBody = AddGeomObject(file, "Creature01", "Creature01Dummy01", Translation(0, 0, 0));
        // Positions span x -3 to 3, y -5 to 5 and z 0 to 2: the unit's radius of 5 and its box
        // corners in the tests come from these.
        const std::vector<SkinVertex> vertices = {{{-3, -5, 0}, {1, 0, 0}, {0, 255, 255, 255}, {0, 0, 1}, {0, 0}},
                                                  {{3, -5, 0}, {1, 0, 0}, {0, 255, 255, 255}, {0, 0, 1}, {1, 0}},
                                                  {{-3, 5, 2}, {1, 0, 0}, {0, 255, 255, 255}, {0, 0, 1}, {0, 1}},
                                                  {{3, 5, 2}, {1, 0, 0}, {0, 255, 255, 255}, {0, 0, 1}, {1, 1}}};
        // The skin refers to its bone by name, which is how a clone's copy is seen to be renamed.
        SetSkinMesh(pBody->add_mesh(), kSkinFvf, vertices, {{"Creature01Bone01", 0}});
        // The bone and the lamp hang under the dummy, so clones meet both: the bone is copied and
        // the lamp is not.
        AddGeomObject(file, "Creature01Bone01", "Creature01Dummy01", Translation(0, 1, 0));
        AddLight(file, "Lamp01", "Creature01Dummy01", Translation(0, 0, 3));
        m_Folder.Write("Units.SSS", file);
        m_pScene = std::make_unique<Scene>(m_Device.Get());
        ASSERT_TRUE(m_pScene->LoadSceneFile("Units.SSS", nullptr));
        // The unit's starting position is expected to be the dummy's (10, 20, 5) once the scene
        // has been updated.
        m_pScene->Update();
        m_pManager = std::make_unique<UnitManager>();
        m_pManager->SetScene(m_pScene.get());
    }
    void TearDown() override
    {
        // The manager goes before the scene: deleting it still reads scene objects, hiding the
        // geometry of its units.
        m_pManager.reset();
        m_pScene.reset();
        GetRenderDevice()->SetDevice(nullptr);
    }

    // The unit named Creature, on the dummy with the body as its mesh.
    CUnit* CreateCreature() { return m_pManager->CreateUnit("Creature01Dummy01", "Creature01", "Creature"); }

    // Unit names in list order, read through GetUnitAt.
    std::vector<std::string> UnitNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < m_pManager->GetUnitCount(); ++i)
            names.push_back(m_pManager->GetUnitAt(i)->GetName());
        return names;
    }

    Object* Find(const std::string& name) const { return m_pScene->GetObject(name, Object::OBJECT_PLAIN); }

    D3DTestDevice m_Device;
    TestSceneFolder m_Folder;
    std::unique_ptr<Scene> m_pScene;
    std::unique_ptr<UnitManager> m_pManager;
};
} // namespace

// A first unit takes its objects by name, stands at its dummy's position and starts with priority
// 1, in state Moving, arrived, without a target and facing along a horizontal unit direction.
TEST_F(UnitManagerTest, CreatedUnitHoldsItsObjectsAndDefaults)
{
    CUnit* pUnit = CreateCreature();
    ASSERT_NE(pUnit, nullptr);
    EXPECT_EQ(m_pManager->FindUnit("Creature"), pUnit);
    EXPECT_EQ(pUnit->GetRootDummy(), Find("Creature01Dummy01"));
    EXPECT_EQ(pUnit->GetGeomObject(), Find("Creature01"));
    EXPECT_EQ(pUnit->GetPosition(), D3DXVECTOR3(10, 20, 5));
    // The larger horizontal half extent of the body's box.
    EXPECT_FLOAT_EQ(pUnit->GetRadius(), 5.0f);
    EXPECT_EQ(pUnit->GetPriority(), 1);
    EXPECT_EQ(pUnit->GetStateName(), "Moving");
    EXPECT_TRUE(pUnit->HasArrived());
    EXPECT_FALSE(pUnit->HasTarget());
    EXPECT_EQ(pUnit->GetDirection().z, 0.0f);
    EXPECT_NEAR(D3DXVec3Length(&pUnit->GetDirection()), 1.0f, 1e-5f);
    // The body's local box, min-z face first.
    EXPECT_EQ(pUnit->GetBoundingBoxCorner(0), D3DXVECTOR3(-3, -5, 0));
    EXPECT_EQ(pUnit->GetBoundingBoxCorner(2), D3DXVECTOR3(3, 5, 0));
    // Corner 6 lies straight above corner 2, 2 higher.
    EXPECT_EQ(pUnit->GetBoundingBoxCorner(6), D3DXVECTOR3(3, 5, 2));
}

// Each refused creation returns null, logs why and leaves the single unit: a dummy or a mesh that
// names no object, or a unit name already in use.
TEST_F(UnitManagerTest, BadCreationsAreLoggedAndAddNothing)
{
    ASSERT_NE(CreateCreature(), nullptr);
    const struct
    {
        const char *dummy, *mesh, *unit, *message;
    } cases[] = {
        {"Nobody", "Creature01", "Other", "Error while adding unit. Unit dummy name \"Nobody\" is incorrect\n"},
        {"Creature01Dummy01", "Zz", "Other", "Error while adding unit. Unit mesh name \"Zz\" is incorrect\n"},
        {"Creature01Dummy01", "Creature01", "Creature",
         "Error while adding unit. Unit with name \"Creature\" already exist.\n"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(m_pManager->CreateUnit(c.dummy, c.mesh, c.unit), nullptr) << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        EXPECT_EQ(m_pManager->GetUnitCount(), 1);
    }
}

// A clone appends the postfix to its unit name and to each copied object, takes the next priority,
// copies speed and scale, and sits under the original dummy's parent. The lamp stays behind, and
// the clone's skin refers to the copied bone while the source's still refers to its own.
TEST_F(UnitManagerTest, CloneCopiesTheHierarchyWithPostfixedNamesAndBones)
{
    CUnit* pSource = CreateCreature();
    pSource->SetSpeed(42.0f);
    pSource->SetScale(3.0f);
    CUnit* pClone = m_pManager->CloneUnit("Creature", "_0");
    ASSERT_NE(pClone, nullptr);
    EXPECT_EQ(pClone->GetName(), "Creature_0");
    EXPECT_EQ(pClone->GetPriority(), 2);
    EXPECT_EQ(pClone->GetSpeed(), 42.0f);
    EXPECT_EQ(pClone->GetScale(), 3.0f);

    Object* pDummy = Find("Creature01Dummy01_0");
    ASSERT_NE(pDummy, nullptr);
    EXPECT_EQ(pClone->GetRootDummy(), pDummy);
    EXPECT_EQ(pDummy->GetParent(), Find("Creature01Dummy01")->GetParent());
    EXPECT_EQ(Find("Creature01_0")->GetParent(), pDummy);
    EXPECT_EQ(Find("Creature01Bone01_0")->GetParent(), pDummy);
    EXPECT_EQ(Find("Lamp01_0"), nullptr);
    EXPECT_EQ(pClone->GetGeomObject()->GetMesh(0)->GetBone(0).name, "Creature01Bone01_0");
    EXPECT_EQ(pSource->GetGeomObject()->GetMesh(0)->GetBone(0).name, "Creature01Bone01");
}

// Copied into a clone: rotation speed, the push flag and the culling box scale. Not copied: the
// custom path, script variables and the animation set; the clone's position is read from its own
// dummy.
TEST_F(UnitManagerTest, ACloneKeepsTheSourcesSettingsButNotItsPathOrVariables)
{
    CUnit* pSource = CreateCreature();
    ASSERT_NE(pSource, nullptr);
    m_pManager->SetBoundingBoxScale(2.0f);
    pSource->SetRotationSpeed(30.0f);
    pSource->SetPushLowerPriorityFromPath(true);
    pSource->SetVariable("Mood", "calm");
    pSource->AddMatrixAnimation("Swim", 0, 10);
    pSource->AddAnimationToSet("Swim");
    m_pManager->AddCustomPathPoint(D3DXVECTOR3(0, 0, 0));
    m_pManager->AddCustomPathPoint(D3DXVECTOR3(10, 0, 0));
    m_pManager->BuildCustomPath("Line", "Polyline");
    pSource->SetCustomPath("Line");

    CUnit* pClone = m_pManager->CloneUnit("Creature", "_0");
    ASSERT_NE(pClone, nullptr);
    EXPECT_FLOAT_EQ(pClone->GetRotationSpeed(), 30.0f);
    // The push flag came along: the clone, later in the list, may push.
    EXPECT_TRUE(pClone->CanPush(*pSource));
    // The culling box of the copied scale, not of the clone's own 1.
    EXPECT_EQ(pClone->GetBoundingBoxScale(), 2.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(pClone->GetBoundingBoxCorner(i), pSource->GetBoundingBoxCorner(i)) << i;
    EXPECT_EQ(pClone->GetPath().GetKind(), CPath::KIND_NONE);
    std::string mood;
    EXPECT_FALSE(pClone->GetVariable("Mood", mood));
    EXPECT_EQ(pClone->GetNumAnimationsInSet(), 0);
    EXPECT_EQ(pClone->GetPosition(), Find("Creature01Dummy01_0")->GetWorldPosition());
}

// Each refused clone returns null, logs why and leaves the scene's object count and the three
// units unchanged.
TEST_F(UnitManagerTest, BadClonesAreLoggedAndTouchNothing)
{
    ASSERT_NE(CreateCreature(), nullptr);
    ASSERT_NE(m_pManager->CloneUnit("Creature", "_0"), nullptr);
    // A unit may stand on a lamp, but lamps are left out of every copy.
    ASSERT_NE(m_pManager->CreateUnit("Lamp01", "Creature01", "Glow"), nullptr);
    // Counted once all three units exist, so each case must leave the scene exactly as found.
    const size_t objects = m_pScene->GetObjects().size();
    const struct
    {
        const char *unit, *postfix, *message;
    } cases[] = {
        {"Nobody", "_1", "Error at function UnitManager::Clone no unit with name Nobody.\n"},
        {"Creature", "", "Error at function UnitManager::Clone bad clone name postfix (postfix is empty string).\n"},
        {"Creature", "_0",
         "Error at function UnitManager::Clone bad clone name postfix (unit with name Creature_0 already exist).\n"},
        {"Glow", "_1", "Error at function UnitManager::Clone the root dummy of unit Glow is a light or a camera.\n"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(m_pManager->CloneUnit(c.unit, c.postfix), nullptr) << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        EXPECT_EQ(m_pScene->GetObjects().size(), objects);
        EXPECT_EQ(m_pManager->GetUnitCount(), 3);
    }
}

// RemoveUnit hides the removed unit's body and dummy and keeps the others in order. Priorities go
// on from the count of units made, not their current number: Creature, _0, _1 and _2 took 1 to 4,
// so _3 takes 5 while sitting at index 3.
TEST_F(UnitManagerTest, RemovingAUnitHidesItAndKeepsTheOrder)
{
    CreateCreature();
    for (const char* postfix : {"_0", "_1", "_2"})
        m_pManager->CloneUnit("Creature", postfix);
    m_pManager->RemoveUnit("Creature_1");
    EXPECT_FALSE(static_cast<GeomObject*>(Find("Creature01_1"))->IsVisible());
    // Both the mesh and the dummy of the removed unit are hidden, while the other clones stay
    // visible.
    EXPECT_FALSE(static_cast<GeomObject*>(Find("Creature01Dummy01_1"))->IsVisible());
    EXPECT_TRUE(static_cast<GeomObject*>(Find("Creature01_2"))->IsVisible());
    m_pManager->CloneUnit("Creature", "_3");
    EXPECT_EQ(UnitNames(), (std::vector<std::string>{"Creature", "Creature_0", "Creature_2", "Creature_3"}));
    EXPECT_EQ(m_pManager->GetUnitAt(3)->GetPriority(), 5);
    // Indices past the end, and negative ones, give null.
    EXPECT_EQ(m_pManager->GetUnitAt(4), nullptr);
    EXPECT_EQ(m_pManager->GetUnitAt(-1), nullptr);

    LogCapture log;
    // The name is gone, so a second removal is logged and changes nothing.
    m_pManager->RemoveUnit("Creature_1");
    EXPECT_TRUE(log.Contains("Error while deleting unit. No unit with name. \"Creature_1\"\n"));
    EXPECT_EQ(m_pManager->GetUnitCount(), 4);
}

// Resetting the manager logs its deletion and hides the geometry of the units it held.
TEST_F(UnitManagerTest, DeletingTheManagerDeletesItsUnits)
{
    CreateCreature();
    m_pManager->CloneUnit("Creature", "_0");
    LogCapture log;
    m_pManager.reset();
    EXPECT_TRUE(log.Contains("Unit manager deleted. \n"));
    EXPECT_FALSE(static_cast<GeomObject*>(Find("Creature01_0"))->IsVisible());
}

// The unit stands on the bone while its mesh hangs from the dummy; cloning copies the bone as
// Creature01Bone01_0, finds no Creature01_0 under it and fails. The copies are then taken out,
// leaving the object count and the children of the bone's parent as they were.
TEST_F(UnitManagerTest, FailedCloneTakesItsCopiesOutOfTheScene)
{
    // The geometry is not below the dummy: the copied dummy has no
    // geometry to make the clone with.
    ASSERT_NE(m_pManager->CreateUnit("Creature01Bone01", "Creature01", "Bone"), nullptr);
    Object* pParent = Find("Creature01Bone01")->GetParent();
    const size_t children = pParent->GetChildren().size();
    const size_t objects = m_pScene->GetObjects().size();
    LogCapture log;
    EXPECT_EQ(m_pManager->CloneUnit("Bone", "_0"), nullptr);
    EXPECT_TRUE(log.Contains("Error while adding unit. Unit mesh name \"Creature01_0\" is incorrect\n"));
    EXPECT_EQ(m_pScene->GetObjects().size(), objects);
    EXPECT_EQ(pParent->GetChildren().size(), children);
    EXPECT_EQ(Find("Creature01Bone01_0"), nullptr);
}

namespace
{
// The creature as a scripted unit "Creature" over a surface, with the
// table "UnitManager" and the class "Unit", whose AI function Swim
// counts its steps.
class UnitManagerScriptTest : public UnitManagerTest
{
protected:
    void SetUp() override
    {
        UnitManagerTest::SetUp();
        ASSERT_TRUE(LoadMapSurface(m_Surface, m_Folder, std::vector<std::string>(31, std::string(31, '#'))));
        m_pManager->SetSurface(&m_Surface);
        L = InitLuaState();
        ASSERT_NE(L, nullptr);
        LuaClass<CUnit>::Register(L);
        m_pManager->RegisterLua(L);
        // Unit.Swim is defined before CreateScriptedUnit names it as the unit's AI function; each
        // resume adds 1 to the global swims and yields, so swims counts the steps of the units
        // running Swim.
        ASSERT_TRUE(LuaRunScript(L,
                                 "function Unit.Swim(self) while true do swims = (swims or 0) + 1;"
                                 " coroutine.yield() end end\n",
                                 "test"));
        ASSERT_NE(m_pManager->CreateScriptedUnit("Creature01Dummy01", "Creature01", "Creature", "Swim", L), nullptr);
    }
    void TearDown() override
    {
        // The manager lets its script objects go before the state closes.
        m_pManager.reset();
        lua_close(L);
        UnitManagerTest::TearDown();
    }

    // The chunk's result as the text the cases compare, such as true, nil or 0.
    std::string Eval(const std::string& chunk) { return LuaEval(L, chunk); }

    WalkableSurface m_Surface;
    lua_State* L = nullptr;
};
} // namespace

// Each bad call returns the listed value, logs the listed line and nothing else, and raises no Lua
// error; the manager keeps its one unit and the stack is left empty. The Clone and
// AddCustomPathPoint cases are listed from the last parameter to the first.
TEST_F(UnitManagerScriptTest, BadArgumentsAreLoggedInPopOrderAndNeverRaised)
{
    const ScriptCase cases[] = {
        {"return select('#', UnitManager:AddUnit('Creature01Dummy01', 'Creature01', 'Other', {}))", "0",
         "Units Error: bad parameters at function UnitManager::AddUnit\n"},
        {"return select('#', UnitManager:AddUnit({}, 'Creature01', 'Other', 'Swim'))", "0",
         "Units Error: bad parameters at function UnitManager::AddUnit\n"},
        {"return UnitManager:SetUsageFrustumCulling(1)", "nil",
         "Error at function UnitManager::SetUsageFrustumCulling() bad parameter 1, boolean expected.\n"},
        {"return UnitManager:SetBoundingBoxScale('big')", "nil",
         "Error at function UnitManager::SetBoundingBoxScale() bad parameter 1 number expected.\n"},
        {"return UnitManager:OutputDebugInfo('yes')", "nil",
         "Error at function UnitManager::OutputDebugInfo() bad parameter 1 boolean expected.\n"},
        {"return UnitManager:Clone('Creature', '_1', {})", "false",
         "Error at function UnitManager::Clone() bad parameter 3 string expected.\n"},
        {"return UnitManager:Clone('Creature', {}, 'Swim')", "false",
         "Error at function UnitManager::Clone() bad parameter 2 string expected.\n"},
        {"return UnitManager:Clone({}, '_1', 'Swim')", "false",
         "Error at function UnitManager::Clone() bad parameter 1 string expected.\n"},
        {"return UnitManager:Clone('Creature', '', 'Swim')", "false",
         "Error at function UnitManager::Clone bad clone name postfix (postfix is empty string).\n"},
        {"return UnitManager:Clone('Creature', '_1', '')", "false",
         "Error at function UnitManager::Clone bad AI function name (AI function name is empty string).\n"},
        {"return UnitManager:Clone('Nobody', '_1', 'Swim')", "false",
         "Error at function UnitManager::Clone no unit with name Nobody.\n"},
        {"return UnitManager:GetUnit(true)", "nil",
         "Error at function UnitManager::GetUnit bad parameter 1 expected string.\n"},
        {"return UnitManager:GetUnit('Nobody')", "nil",
         "Error at function UnitManager::GetUnit no unit with name Nobody.\n"},
        {"return UnitManager:SetCloneUnitMeshes('no')", "nil",
         "Error at function UnitManager::SetCloneUnitMeshes bad parameter 1, boolean expected. \n"},
        {"return UnitManager:DeleteUnit('Nobody')", "nil",
         "Error while deleting unit. No unit with name. \"Nobody\"\n"},
        {"return UnitManager:DeleteUnit(true)", "nil", ""},
        {"return UnitManager:AddCustomPathPoint(1, 2, 'z')", "nil",
         "Error at function UnitManager::AddCustomPathPoint bad parameter 3 expected number.\n"},
        {"return UnitManager:AddCustomPathPoint(1, 'y', 3)", "nil",
         "Error at function UnitManager::AddCustomPathPoint bad parameter 2 expected number.\n"},
        {"return UnitManager:AddCustomPathPoint('x', 2, 3)", "nil",
         "Error at function UnitManager::AddCustomPathPoint bad parameter 1 expected number.\n"},
        {"return UnitManager:BuildCustomPath('Loop', {})", "nil",
         "Error at function UnitManager::BuildCustomPath bad parameter 2, string expected. \n"},
        {"return UnitManager:BuildCustomPath({}, 'Points')", "nil",
         "Error at function UnitManager::BuildCustomPath bad parameter 1, string expected. \n"},
        {"return UnitManager:RebuildCustomPath('Loop', {})", "nil",
         "Error at function UnitManager::RebuildCustomPath bad parameter 2, string expected. \n"},
        {"return UnitManager:RebuildCustomPath({}, 'Points')", "nil",
         "Error at function UnitManager::RebuildCustomPath bad parameter 1, string expected. \n"},
        {"return UnitManager:SetPathLoop('Loop', 1)", "nil",
         "Error at function UnitManager::SetPathLoop bad parameter 2, boolean expected. \n"},
        {"return UnitManager:SetPathLoop({}, true)", "nil",
         "Error at function UnitManager::SetPathLoop bad parameter 1, string expected. \n"},
        {"return select('#', UnitManager:GetCustomPathLength({}))", "0",
         "Error at function UnitManager::GetCustomPathLength bad parameter 1, string expected. \n"},
        {"return UnitManager:GetCustomPathLength('Nowhere')", "0",
         "Error at function UnitManager::GetCustomPathLength no path with name Nowhere\n"},
        {"return UnitManager:AddNodesToCollectionByPosition('Pond', 1, 2, 3, {})", "nil", ""},
        {"return UnitManager:AddNodesToCollectionByBoundingBox('Pond', 'Nothing')", "nil",
         "Error at UnitManager::AddNodesToCollectionByBoundingBox, no geom object with name Nothing.\n"},
        // Called with a dot: no table first, the same checks.
        {"return UnitManager.GetUnit('Nobody')", "nil",
         "Error at function UnitManager::GetUnit no unit with name Nobody.\n"},
    };
    for (const ScriptCase& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(Eval(c.chunk), c.result) << c.chunk;
        // An empty expected line means nothing may be logged.
        if (*c.logLine)
        {
            // Only the text after the first " - " is compared, leaving out what the log writes
            // before it.
            EXPECT_EQ(log.Text().substr(log.Text().find(" - ") + 3), c.logLine) << c.chunk;
        }
        else
        {
            EXPECT_EQ(log.Text(), "") << c.chunk;
        }
        EXPECT_EQ(m_pManager->GetUnitCount(), 1) << c.chunk;
        EXPECT_EQ(lua_gettop(L), 0) << c.chunk;
    }
}

// AddUnit from a script returns the unit's object, which is also stored in a global of the unit's
// name, with its coroutine in the global name_coroutine.
TEST_F(UnitManagerScriptTest, ScriptsAddCloneFindAndDeleteUnits)
{
    const size_t objects = m_pScene->GetObjects().size();
    EXPECT_EQ(Eval("twin = UnitManager:AddUnit('Creature01Dummy01', 'Creature01', 'Twin', 'Swim')"
                   " return twin == Twin and twin == UnitManager:GetUnit('Twin')"),
              "true");
    // The coroutine that runs the unit's AI is stored as a thread.
    EXPECT_EQ(Eval("return type(Twin_coroutine)"), "thread");
    // The same unit name again: the creature's hierarchy is copied under
    // _01, then _02, and the unit named after the copied geometry.
    for (const char* name : {"_Creature01_01", "_Creature01_02"})
    {
        // Each repeat copies the dummy, body and bone, the lamp left out, so two repeats add the 6
        // objects checked below.
        EXPECT_EQ(Eval("return UnitManager:AddUnit('Creature01Dummy01', 'Creature01', 'Twin', 'Swim') == " +
                       std::string(name)),
                  "true")
            << name;
        ASSERT_NE(m_pManager->FindUnit(name), nullptr) << name;
    }
    EXPECT_EQ(m_pManager->FindUnit("_Creature01_02")->GetRootDummy(), Find("Creature01Dummy01_02"));
    EXPECT_EQ(m_pScene->GetObjects().size(), objects + 6);

    // Clone from a script returns true and binds the global Creature_7 to the new unit.
    EXPECT_EQ(Eval("return UnitManager:Clone('Creature', '_7', 'Swim')"), "true");
    CUnit* pClone = m_pManager->FindUnit("Creature_7");
    ASSERT_NE(pClone, nullptr);
    EXPECT_EQ(UnitGlobal(L, "Creature_7"), pClone);
    EXPECT_EQ(Eval("return type(Creature_7_coroutine)"), "thread");

    // A deleted unit's script object no longer reaches it.
    EXPECT_EQ(Eval("UnitManager:DeleteUnit('Creature_7') return UnitManager:GetUnit('Creature_7')"), "nil");
    EXPECT_EQ(m_pManager->FindUnit("Creature_7"), nullptr);
    EXPECT_EQ(UnitGlobal(L, "Creature_7"), nullptr);
    // Left are Creature, Twin and the two copies.
    EXPECT_EQ(m_pManager->GetUnitCount(), 4);
}

// GetNearestUnit gives null while a unit is alone. The scripted settings reach all three units
// without a log line, and the nearest of equally distant units is the first in list order other
// than the asking unit.
TEST_F(UnitManagerScriptTest, SettingsReachEveryUnitAndTheNearestIsTheFirstOfEquals)
{
    EXPECT_EQ(m_pManager->GetNearestUnit(m_pManager->FindUnit("Creature")), nullptr);
    ASSERT_EQ(
        Eval("return UnitManager:Clone('Creature', '_0', 'Swim') and UnitManager:Clone('Creature', '_1', 'Swim')"),
        "true");
    LogCapture log;
    Eval("UnitManager:SetBoundingBoxScale(2) UnitManager:SetUsageFrustumCulling(true) "
         "UnitManager:OutputDebugInfo(true)");
    EXPECT_EQ(log.Text(), "");
    for (int i = 0; i < m_pManager->GetUnitCount(); ++i)
    {
        const CUnit* pUnit = m_pManager->GetUnitAt(i);
        // With scale 2, the centre (0, 0, 1) and half extents (3, 5, 1) become half extents (6,
        // 10, 2), hence the corners below.
        EXPECT_EQ(pUnit->GetBoundingBoxScale(), 2.0f) << pUnit->GetName();
        // The body's box doubled about its centre.
        EXPECT_EQ(pUnit->GetBoundingBoxCorner(0), D3DXVECTOR3(-6, -10, -1)) << pUnit->GetName();
        EXPECT_EQ(pUnit->GetBoundingBoxCorner(6), D3DXVECTOR3(6, 10, 3)) << pUnit->GetName();
    }
    // All three stand on the same point.
    EXPECT_EQ(m_pManager->GetNearestUnit(m_pManager->GetUnitAt(0)), m_pManager->GetUnitAt(1));
    EXPECT_EQ(m_pManager->GetNearestUnit(m_pManager->GetUnitAt(2)), m_pManager->GetUnitAt(0));
    // The debug output reaches the units: deleting one says so.
    m_pManager->RemoveUnit("Creature_0");
    EXPECT_TRUE(log.Contains("\tUnit \"Creature_0\" deleted.\n"));
}

// A second AddUnit of the name Lonely first copies the hierarchy and then fails; each case breaks
// one later step, and the failure must return nil, log its line and take the copies out of the
// scene. The last three cases replace the global Unit so that making the script object fails in a
// different way.
TEST_F(UnitManagerScriptTest, UnitsThatCannotBeMadeLeaveNothingBehind)
{
    const struct
    {
        const char* label;
        const char* script;
        bool bSurface;
        const char* logLine;
    } cases[] = {
        {"no surface", "", false, "Error while adding unit. No walkable surface for unit \"_Creature01_01\".\n"},
        {"no class", "Unit = nil", true, "LUA: attempt to call a nil value\n"},
        {"not a unit", "Unit = function() return 5 end", true, "LUA: bad argument #1 (Unit expected, got number)\n"},
        // A unit the manager holds already would be deleted twice.
        {"unit in use", "Unit = function() return Creature end", true,
         "LUA: bad argument #1 (Unit expected, got a unit in use)\n"},
    };
    ASSERT_EQ(Eval("return UnitManager:AddUnit('Creature01Dummy01', 'Creature01', 'Lonely', 'Swim') ~= nil"), "true");
    for (const auto& c : cases)
    {
        // Each case's script runs before its call; the first leaves Unit as registered.
        ASSERT_TRUE(LuaRunScript(L, c.script, "case"));
        m_pManager->SetSurface(c.bSurface ? &m_Surface : nullptr);
        const size_t objects = m_pScene->GetObjects().size();
        LogCapture log;
        // A second unit of the name: the copies are made first.
        EXPECT_EQ(Eval("return UnitManager:AddUnit('Creature01Dummy01', 'Creature01', 'Lonely', 'Swim')"), "nil")
            << c.label;
        EXPECT_TRUE(log.Contains(c.logLine)) << log.Text();
        EXPECT_EQ(m_pScene->GetObjects().size(), objects) << c.label;
        EXPECT_EQ(m_pManager->GetUnitCount(), 2) << c.label;
    }
    // Creature's binding is untouched by the failures.
    EXPECT_EQ(Eval("return UnitManager:GetUnit('Creature') == Creature"), "true");
}

// A unit on Lamp01 is accepted; a second one of the name Glow is refused with nil, and the scene's
// objects and the two units are as before.
TEST_F(UnitManagerScriptTest, ASecondUnitOnALampIsRefusedWithNil)
{
    ASSERT_EQ(Eval("return UnitManager:AddUnit('Lamp01', 'Creature01', 'Glow', 'Swim') ~= nil"), "true");
    const size_t objects = m_pScene->GetObjects().size();
    LogCapture log;
    // The lamp is not copied, so there is no dummy for the second unit.
    EXPECT_EQ(Eval("return UnitManager:AddUnit('Lamp01', 'Creature01', 'Glow', 'Swim')"), "nil");
    EXPECT_TRUE(log.Contains("Error while adding unit. Unit dummy name \"Lamp01_01\" is incorrect\n")) << log.Text();
    EXPECT_EQ(m_pScene->GetObjects().size(), objects);
    EXPECT_EQ(m_pManager->GetUnitCount(), 2);
}

// Leave yields once, then on its next resume deletes Creature_1, the unit running it, and
// Creature_2, and yields again. First Update: Creature and Creature_2 each swim once, so swims is
// 2. Second: Creature swims to 3, Creature_1 deletes both, and Creature_2, now gone, is not
// resumed. Third: only Creature is left, and swims is 4.
TEST_F(UnitManagerScriptTest, UpdateResumesTheUnitsAndOutlastsDeletionsByTheirScripts)
{
    ASSERT_TRUE(LuaRunScript(L,
                             "function Unit.Leave(self) coroutine.yield()"
                             " UnitManager:DeleteUnit('Creature_1') UnitManager:DeleteUnit('Creature_2')"
                             " coroutine.yield() end\n",
                             "test"));
    ASSERT_EQ(
        Eval("return UnitManager:Clone('Creature', '_1', 'Leave') and UnitManager:Clone('Creature', '_2', 'Swim')"),
        "true");
    LogCapture log;
    m_pManager->Update(L);
    EXPECT_EQ(Eval("return swims"), "2");
    // The second unit deletes itself while it runs, and the third before
    // its turn: that one is not stepped any more.
    m_pManager->Update(L);
    EXPECT_EQ(Eval("return swims"), "3");
    EXPECT_EQ(m_pManager->GetUnitCount(), 1);
    EXPECT_EQ(UnitGlobal(L, "Creature_1"), nullptr);
    m_pManager->Update(L);
    EXPECT_EQ(Eval("return swims"), "4");
    // The deletions from inside a coroutine log nothing and leave the stack empty.
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(lua_gettop(L), 0);
}

// The manager's functions stay reachable from Lua after it is deleted; GetUnit then logs and
// returns nil.
TEST_F(UnitManagerScriptTest, FunctionsOutlivingTheManagerLogAndDoNothing)
{
    m_pManager.reset();
    LogCapture log;
    EXPECT_EQ(Eval("return UnitManager:GetUnit('Creature')"), "nil");
    EXPECT_TRUE(log.Contains("Error at function UnitManager::GetUnit, the unit manager is deleted.\n"));
}

namespace
{
// Two creatures, A ("Creature") and B ("Creature_B"), radius 5 each, on
// a surface of cells 5 wide from (0, 0) to (500, 500), on a debug clock.
class UnitCollisionTest : public UnitManagerTest
{
protected:
    // The debug timer is started before the scene and the units are made, and deleted only after
    // the base teardown.
    void SetUp() override
    {
        StartDebugTimer();
        UnitManagerTest::SetUp();
        LoadSurface({});
        m_pA = CreateCreature();
        // B is a clone, so it shares A's radius of 5 and takes priority 2.
        m_pB = m_pManager->CloneUnit("Creature", "_B");
        ASSERT_NE(m_pB, nullptr);
    }
    void TearDown() override
    {
        // The flag is static, so it is reset here to keep it from reaching the next test.
        UnitManager::s_bAvoidCollisions = false;
        UnitManagerTest::TearDown();
        DeleteGlobalTimer();
    }

    // Full, but for the holes given as {row, column}.
    void LoadSurface(const std::vector<std::pair<int, int>>& holes)
    {
        // Rows are indexed by the pair's first value, columns by its second.
        std::vector<std::string> rows(101, std::string(101, '#'));
        for (const auto& hole : holes)
            rows[hole.first][hole.second] = '.';
        ASSERT_TRUE(LoadMapSurface(m_Surface, m_Folder, rows, 5.0f));
        m_pManager->SetSurface(&m_Surface);
    }

    // The unit stands at the start of a straight path to the end, facing
    // along it.
    void Walk(CUnit* pUnit, const D3DXVECTOR3& from, const D3DXVECTOR3& to, float speed = 10.0f)
    {
        // One path per unit, named after it; RebuildCustomPath rather than BuildCustomPath lets
        // Walk be called again for the same unit, as a build refuses a name in use.
        const std::string name = pUnit->GetName() + "Path";
        m_pManager->AddCustomPathPoint(from);
        m_pManager->AddCustomPathPoint(to);
        m_pManager->RebuildCustomPath(name, "Polyline");
        pUnit->SetCustomPath(name);
        pUnit->ForceSetPosition(from);
        pUnit->TurnToPositionAtOnce(to);
        pUnit->SetSpeed(speed);
    }

    // The side the unit's escape path leaves to, seen along its heading:
    // +1 right, -1 left, 0 when it has none.
    static int EscapeSide(CUnit* pUnit)
    {
        if (!pUnit->IsOnEscapePath())
            return 0;
        float distance = 1.0f;
        D3DXVECTOR3 point;
        EXPECT_TRUE(pUnit->GetPath().GetPointAtDistance(distance, &point));
        const D3DXVECTOR3 offset = point - pUnit->GetPosition();
        const D3DXVECTOR3 direction = pUnit->GetDirection();
        // The z component of the cross product of direction and offset: positive when the offset
        // lies to the right of the heading. Heading east (1, 0, 0), a point at offset (0, -1, 0)
        // gives 0·0 − (−1)·1 = 1, right.
        const float right = offset.x * direction.y - offset.y * direction.x;
        return right > 0.0f ? 1 : -1;
    }

    WalkableSurface m_Surface;
    CUnit* m_pA = nullptr;
    CUnit* m_pB = nullptr;
};
} // namespace

// The prediction and the listing agree. Crossing: A starts 10 west and B 10 south of (50, 50) at
// speed 10, so both reach it after 1 s. The radii add up to 10, so the far-apart limit is 200, and
// kFarAway is about 211 from A at (40, 50).
TEST_F(UnitCollisionTest, MeetingsWithinOneAndAHalfSecondsAreListedOnce)
{
    static const D3DXVECTOR3 kFarAway(50, 261, 0);
    const struct
    {
        const char* label;
        D3DXVECTOR3 fromA, toA, fromB, toB;
        // Where B stands when not at the start of its path.
        const D3DXVECTOR3* pStandB;
        bool bListed;
    } cases[] = {
        {"crossing", {40, 50, 0}, {100, 50, 0}, {50, 40, 0}, {50, 100, 0}, nullptr, true},
        // They would touch after 1.3 s and 1.8 s.
        {"crossing late", {30, 50, 0}, {100, 50, 0}, {50, 30, 0}, {50, 100, 0}, nullptr, true},
        {"crossing too late", {25, 50, 0}, {100, 50, 0}, {50, 25, 0}, {50, 100, 0}, nullptr, false},
        // The paths cross, but B stands more than 20 times the summed radii
        // away.
        {"far apart", {40, 50, 0}, {100, 50, 0}, {50, 40, 0}, {50, 100, 0}, &kFarAway, false},
        {"parallel", {40, 50, 0}, {100, 50, 0}, {40, 65, 0}, {100, 65, 0}, nullptr, false},
    };
    for (const auto& c : cases)
    {
        Walk(m_pA, c.fromA, c.toA);
        Walk(m_pB, c.fromB, c.toB);
        // B is moved off its path's start but keeps its path.
        if (c.pStandB)
            m_pB->ForceSetPosition(*c.pStandB);
        D3DXVECTOR3 meeting;
        EXPECT_EQ(m_pManager->PredictCollision(m_pA, m_pB, &meeting, false), c.bListed) << c.label;
        // Run twice: the second pass does not list the same meeting again.
        m_pManager->FindCollisions();
        m_pManager->FindCollisions();
        ASSERT_EQ(m_pManager->GetCollisions().size(), c.bListed ? 1u : 0u) << c.label;
        if (!c.bListed)
            continue;
        const UnitManager::SimpleCollision& collision = *m_pManager->GetCollisions()[0];
        EXPECT_EQ(collision.pUnitA, m_pA);
        EXPECT_EQ(collision.state, UnitManager::SimpleCollision::STATE_NEW);
        // Halfway between the first samples less than 10 apart, both as far
        // from the crossing.
        EXPECT_NEAR(collision.meetingPoint.x, collision.meetingPoint.y, 1e-3f) << c.label;
        // Each unit 7.07 from the crossing puts them 7.07·√2 ≈ 10 apart, with the halfway point at
        // 50 − 7.07 / 2 ≈ 46.46 on both axes.
        EXPECT_NEAR(collision.meetingPoint.x, 50.0f - 7.07f / 2.0f, 0.2f) << c.label;
        m_pManager->RemoveUnit("Creature_B");
        // The collisions of a deleted unit go with it.
        EXPECT_TRUE(m_pManager->GetCollisions().empty());
        // A fresh B under the same name for the next case.
        m_pB = m_pManager->CloneUnit("Creature", "_B");
        ASSERT_NE(m_pB, nullptr);
    }
}

// After one ProcessCollisions the head-on meeting is resolving and one unit has an escape path: A
// when the speeds are equal or A is faster, B when B is faster or A is hemmed in. Each takes its
// right unless that cell is a hole, then its left.
TEST_F(UnitCollisionTest, HeadOnTheFasterStepsAsideWhereTheSurfaceAllows)
{
    // A heads east from (40, 50): its right is the cell below, its left the
    // cell above; B heads west from (60, 50).
    const std::pair<int, int> belowA = {9, 8}, aboveA = {10, 8};
    const struct
    {
        const char* label;
        std::vector<std::pair<int, int>> holes;
        float speedA, speedB;
        int sideA, sideB;
    } cases[] = {
        {"equal speeds", {}, 10, 10, 1, 0},
        {"A faster, right blocked", {belowA}, 12, 10, -1, 0},
        {"A hemmed in", {belowA, aboveA}, 10, 10, 0, 1},
        {"B faster", {}, 10, 12, 0, 1},
        {"B faster, right blocked", {{10, 12}}, 10, 12, 0, -1},
    };
    for (const auto& c : cases)
    {
        // Tearing down and setting up again gives each case fresh units, surface and timer.
        TearDown();
        SetUp();
        LoadSurface(c.holes);
        Walk(m_pA, {40, 50, 0}, {100, 50, 0}, c.speedA);
        Walk(m_pB, {60, 50, 0}, {0, 50, 0}, c.speedB);
        m_pManager->FindCollisions();
        ASSERT_EQ(m_pManager->GetCollisions().size(), 1u) << c.label;
        // One pass moves the new collision to resolving and hands out the escape path.
        m_pManager->ProcessCollisions();
        EXPECT_EQ(m_pManager->GetCollisions()[0]->state, UnitManager::SimpleCollision::STATE_RESOLVING) << c.label;
        EXPECT_EQ(EscapeSide(m_pA), c.sideA) << c.label;
        EXPECT_EQ(EscapeSide(m_pB), c.sideB) << c.label;
    }
}

// The later unit's speed is halved, 10 to 5, and given back once the collision ends after
// startTime + longestTime.
TEST_F(UnitCollisionTest, CrossingTheLaterSlowsDownUntilTheDangerHasPassed)
{
    // B is farther from the meeting point.
    Walk(m_pA, {40, 50, 0}, {100, 50, 0});
    Walk(m_pB, {50, 30, 0}, {50, 100, 0});
    UnitManager::s_bAvoidCollisions = true;
    lua_State* L = InitLuaState();
    m_pManager->Update(L);
    ASSERT_EQ(m_pManager->GetCollisions().size(), 1u);
    // Copied, because the listed entry is gone by the end of the test.
    const UnitManager::SimpleCollision collision = *m_pManager->GetCollisions()[0];
    EXPECT_EQ(collision.state, UnitManager::SimpleCollision::STATE_RESOLVING);
    EXPECT_TRUE(m_pB->IsSlowedDown());
    EXPECT_FALSE(m_pA->IsSlowedDown());
    EXPECT_FLOAT_EQ(m_pB->GetSpeed(), 5.0f);
    // Neither moves, so the meeting stays predicted: it lasts as long as
    // the later arrival, then both go on at their speeds.
    EXPECT_GT(collision.longestTime, 1.0f);
    // Reset moves the debug clock to the given time: 0.05 s before the end keeps the collision,
    // 0.05 s after ends it.
    GetGlobalTimer()->Reset(collision.startTime + collision.longestTime - 0.05f);
    m_pManager->Update(L);
    EXPECT_EQ(m_pManager->GetCollisions().size(), 1u);
    GetGlobalTimer()->Reset(collision.startTime + collision.longestTime + 0.05f);
    UnitManager::s_bAvoidCollisions = false;
    m_pManager->ProcessCollisions();
    EXPECT_TRUE(m_pManager->GetCollisions().empty());
    EXPECT_FLOAT_EQ(m_pB->GetSpeed(), 10.0f);
    EXPECT_FALSE(m_pB->IsSlowedDown());
    lua_close(L);
}

// longestTime is infinite while A stands with no speed, and the collision outlasts 100 s until B's
// path no longer meets A.
TEST_F(UnitCollisionTest, AStandingUnitKeepsTheMeetingWhileItIsPredicted)
{
    // A stands on B's way: with no speed it never arrives.
    Walk(m_pA, {50, 50, 0}, {100, 50, 0}, 0.0f);
    Walk(m_pB, {50, 40, 0}, {50, 100, 0});
    m_pManager->FindCollisions();
    ASSERT_EQ(m_pManager->GetCollisions().size(), 1u);
    m_pManager->ProcessCollisions();
    const UnitManager::SimpleCollision& collision = *m_pManager->GetCollisions()[0];
    EXPECT_EQ(collision.state, UnitManager::SimpleCollision::STATE_RESOLVING);
    EXPECT_EQ(collision.longestTime, INFINITY);
    GetGlobalTimer()->Reset(collision.startTime + 100.0f);
    m_pManager->ProcessCollisions();
    ASSERT_EQ(m_pManager->GetCollisions().size(), 1u);
    // B goes elsewhere: the danger has passed.
    Walk(m_pB, {250, 250, 0}, {300, 250, 0});
    m_pManager->ProcessCollisions();
    EXPECT_TRUE(m_pManager->GetCollisions().empty());

    // A unit without speed on the meeting point is there already.
    UnitManager::SimpleCollision onTheSpot{m_pA, m_pB, m_pA->GetPosition(), UnitManager::SimpleCollision::STATE_NEW,
                                           0.0f, 0.0f};
    m_pManager->ResolveCollision(onTheSpot);
    const D3DXVECTOR3 toB = m_pB->GetPosition() - m_pA->GetPosition();
    // After the second Walk, B is at (250, 250, 0) and A at (50, 50, 0): 282.8 apart, so
    // longestTime is B's 28.28 s at speed 10.
    EXPECT_FLOAT_EQ(onTheSpot.longestTime, D3DXVec3Length(&toB) / 10.0f);
}

// A is sent far away, so no meeting is predicted; the collision still stays at 0.9 s after its
// start and is gone at 1.1 s, with B's slowdown lifted.
TEST_F(UnitCollisionTest, AResolvedCrossingEndsOnceNoMeetingIsPredictedAfterASecond)
{
    // B is the later: it slows down until A has passed.
    Walk(m_pA, {40, 50, 0}, {100, 50, 0});
    Walk(m_pB, {50, 30, 0}, {50, 100, 0});
    m_pManager->FindCollisions();
    m_pManager->ProcessCollisions();
    ASSERT_EQ(m_pManager->GetCollisions().size(), 1u);
    const UnitManager::SimpleCollision collision = *m_pManager->GetCollisions()[0];
    ASSERT_EQ(collision.state, UnitManager::SimpleCollision::STATE_RESOLVING);
    ASSERT_GT(collision.longestTime, 1.2f);
    ASSERT_TRUE(m_pB->IsSlowedDown());
    Walk(m_pA, {200, 200, 0}, {300, 200, 0});
    // Within the first second the collision stays even so.
    GetGlobalTimer()->Reset(collision.startTime + 0.9f);
    m_pManager->ProcessCollisions();
    ASSERT_EQ(m_pManager->GetCollisions().size(), 1u);
    GetGlobalTimer()->Reset(collision.startTime + 1.1f);
    m_pManager->ProcessCollisions();
    EXPECT_TRUE(m_pManager->GetCollisions().empty());
    EXPECT_FALSE(m_pB->IsSlowedDown());
}

// B stepping aside puts it in UNIT_RESOLVE before the collision is processed; the collision then
// waits, stopping A and keeping its speed of 10 to give back later, and stays waiting on the next
// pass.
TEST_F(UnitCollisionTest, AUnitBusyResolvingMakesTheOtherWait)
{
    Walk(m_pA, {40, 50, 0}, {100, 50, 0});
    Walk(m_pB, {50, 40, 0}, {50, 100, 0});
    m_pManager->FindCollisions();
    m_pB->StepAside(D3DXVECTOR3(1, 0, 0));
    ASSERT_EQ(m_pB->GetState(), CUnit::UNIT_RESOLVE);
    m_pManager->ProcessCollisions();
    ASSERT_EQ(m_pManager->GetCollisions().size(), 1u);
    EXPECT_EQ(m_pManager->GetCollisions()[0]->state, UnitManager::SimpleCollision::STATE_WAITING);
    EXPECT_EQ(m_pA->GetSpeed(), 0.0f);
    EXPECT_FLOAT_EQ(m_pA->GetSavedSpeed(), 10.0f);
    m_pManager->ProcessCollisions();
    EXPECT_EQ(m_pManager->GetCollisions()[0]->state, UnitManager::SimpleCollision::STATE_WAITING);
}

// B is made busy as above, then resumed. If B walks the crossing again the collision starts anew
// in STATE_NEW with A still stopped; otherwise it is dropped and A gets its saved 10 back.
TEST_F(UnitCollisionTest, AWaitEndsInANewResolutionOrWithTheDangerPast)
{
    for (const bool bStillCrossing : {true, false})
    {
        SCOPED_TRACE(bStillCrossing ? "still crossing" : "danger past");
        TearDown();
        SetUp();
        Walk(m_pA, {40, 50, 0}, {100, 50, 0});
        Walk(m_pB, {50, 40, 0}, {50, 100, 0});
        m_pManager->FindCollisions();
        m_pB->StepAside(D3DXVECTOR3(1, 0, 0));
        m_pManager->ProcessCollisions();
        ASSERT_EQ(m_pManager->GetCollisions()[0]->state, UnitManager::SimpleCollision::STATE_WAITING);
        // B leaves its escape path; it has no destination to go on to.
        m_pB->Resume();
        ASSERT_EQ(m_pB->GetState(), CUnit::UNIT_MOVING);
        if (bStillCrossing)
            Walk(m_pB, {50, 40, 0}, {50, 100, 0});
        m_pManager->ProcessCollisions();
        if (bStillCrossing)
        {
            ASSERT_EQ(m_pManager->GetCollisions().size(), 1u);
            EXPECT_EQ(m_pManager->GetCollisions()[0]->state, UnitManager::SimpleCollision::STATE_NEW);
            EXPECT_EQ(m_pA->GetSpeed(), 0.0f);
        }
        else
        {
            EXPECT_TRUE(m_pManager->GetCollisions().empty());
            EXPECT_FLOAT_EQ(m_pA->GetSpeed(), 10.0f);
        }
    }
}

// A and B start 5 apart, within their summed radii of 10, on arcs; the meeting's height is the
// mean of theirs, as in (3 + 7) / 2 = 5.
TEST_F(UnitCollisionTest, APredictionAlongArcsKeepsTheUnitsHeight)
{
    // Arcs give x and y only; units that do not follow the ground keep
    // their own height on them.
    for (CUnit* pUnit : {m_pA, m_pB})
        pUnit->SetPositionFromSurface(false);
    // Each unit at its own height: the meeting lies halfway between them.
    const struct
    {
        float heightA, heightB, meeting;
    } cases[] = {{3, 3, 3}, {3, 7, 5}, {7, 3, 5}};
    for (const auto& c : cases)
    {
        m_pA->ForceSetPosition({50, 50, c.heightA});
        m_pB->ForceSetPosition({55, 50, c.heightB});
        ASSERT_TRUE(
            m_pA->GetPath().BuildArc({50, 50, c.heightA}, {50, 40, c.heightA}, CPath::ARC_ANGLE_DECREASING, 1.0f));
        ASSERT_TRUE(
            m_pB->GetPath().BuildArc({55, 50, c.heightB}, {55, 60, c.heightB}, CPath::ARC_ANGLE_DECREASING, 1.0f));
        D3DXVECTOR3 meeting(0, 0, 0);
        ASSERT_TRUE(m_pManager->PredictCollision(m_pA, m_pB, &meeting, false)) << c.heightA << " " << c.heightB;
        EXPECT_EQ(meeting.z, c.meeting) << c.heightA << " " << c.heightB;
    }
}

// Overlap counts when the horizontal distance is below 10, the summed radii: 9.9 overlaps and
// exactly 10 does not, whatever the heights.
TEST_F(UnitCollisionTest, OverlapAndOccupationAreHorizontalAndStrict)
{
    const struct
    {
        D3DXVECTOR3 b;
        bool bOverlapping;
    } cases[] = {
        {{50, 50, 0}, true},
        {{59.9f, 50, 0}, true},
        {{60, 50, 0}, false},
        {{50, 60, 0}, false},
        // Heights do not count.
        {{50, 50, 30}, true},
        {{59.9f, 50, -20}, true},
        {{60, 50, 0.5f}, false},
    };
    for (CUnit* pUnit : {m_pA, m_pB})
        pUnit->SetPositionFromSurface(false);
    for (const auto& c : cases)
    {
        m_pA->ForceSetPosition({50, 50, 0});
        m_pB->ForceSetPosition(c.b);
        // B is the only other unit, so A overlaps exactly when B is within 10.
        EXPECT_EQ(m_pManager->IsUnitOverlapping(m_pA), c.bOverlapping) << c.b.x << "," << c.b.y;
        // A unit does not occupy its own place: only A counts for B.
        EXPECT_EQ(m_pManager->IsPositionOccupied(c.b, m_pB), c.bOverlapping) << c.b.x << "," << c.b.y;
    }
}
