#include "Scripting/UnitManager.h"

#include "Graphics/Mesh.h"
#include "Graphics/MeshMessages.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "Scripting/Unit.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/LogCapture.h"

#include "SkinMessages.h"
#include "TestSceneFolder.h"

#include <gtest/gtest.h>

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
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
        ScenePack::Scene file;
        AddMaterial(file, "Plain", "");
        AddGeomObject(file, "Creature01Dummy01", nullptr, Translation(10, 20, 5));
        ScenePack::MeshFrame* pBody = AddGeomObject(file, "Creature01", "Creature01Dummy01", Translation(0, 0, 0));
        const std::vector<SkinVertex> vertices = {{{-3, -5, 0}, {1, 0, 0}, {0, 255, 255, 255}, {0, 0, 1}, {0, 0}},
                                                  {{3, -5, 0}, {1, 0, 0}, {0, 255, 255, 255}, {0, 0, 1}, {1, 0}},
                                                  {{-3, 5, 2}, {1, 0, 0}, {0, 255, 255, 255}, {0, 0, 1}, {0, 1}},
                                                  {{3, 5, 2}, {1, 0, 0}, {0, 255, 255, 255}, {0, 0, 1}, {1, 1}}};
        SetSkinMesh(pBody->add_mesh(), kSkinFvf, vertices, {{"Creature01Bone01", 0}});
        AddGeomObject(file, "Creature01Bone01", "Creature01Dummy01", Translation(0, 1, 0));
        AddLight(file, "Lamp01", "Creature01Dummy01", Translation(0, 0, 3));
        m_Folder.Write("Units.SSS", file);
        m_pScene = std::make_unique<Scene>(m_Device.Get());
        ASSERT_TRUE(m_pScene->LoadSceneFile("Units.SSS", nullptr));
        m_pScene->Update();
        m_pManager = std::make_unique<UnitManager>();
        m_pManager->SetScene(m_pScene.get());
    }
    void TearDown() override
    {
        m_pManager.reset();
        m_pScene.reset();
        GetRenderDevice()->SetDevice(nullptr);
    }

    CUnit* CreateCreature() { return m_pManager->CreateUnit("Creature01Dummy01", "Creature01", "Creature"); }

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
    EXPECT_EQ(pUnit->GetBoundingBoxCorner(6), D3DXVECTOR3(3, 5, 2));
}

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

TEST_F(UnitManagerTest, BadClonesAreLoggedAndTouchNothing)
{
    ASSERT_NE(CreateCreature(), nullptr);
    ASSERT_NE(m_pManager->CloneUnit("Creature", "_0"), nullptr);
    const size_t objects = m_pScene->GetObjects().size();
    const struct
    {
        const char *unit, *postfix, *message;
    } cases[] = {
        {"Nobody", "_1", "Error at function UnitManager::Clone no unit with name Nobody.\n"},
        {"Creature", "", "Error at function UnitManager::Clone bad clone name postfix (postfix is empty string).\n"},
        {"Creature", "_0",
         "Error at function UnitManager::Clone bad clone name postfix (unit with name Creature_0 already exist).\n"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(m_pManager->CloneUnit(c.unit, c.postfix), nullptr) << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        EXPECT_EQ(m_pScene->GetObjects().size(), objects);
        EXPECT_EQ(m_pManager->GetUnitCount(), 2);
    }
}

TEST_F(UnitManagerTest, RemovingAUnitHidesItAndKeepsTheOrder)
{
    CreateCreature();
    for (const char* postfix : {"_0", "_1", "_2"})
        m_pManager->CloneUnit("Creature", postfix);
    m_pManager->RemoveUnit("Creature_1");
    EXPECT_FALSE(static_cast<GeomObject*>(Find("Creature01_1"))->IsVisible());
    EXPECT_FALSE(static_cast<GeomObject*>(Find("Creature01Dummy01_1"))->IsVisible());
    EXPECT_TRUE(static_cast<GeomObject*>(Find("Creature01_2"))->IsVisible());
    m_pManager->CloneUnit("Creature", "_3");
    EXPECT_EQ(UnitNames(), (std::vector<std::string>{"Creature", "Creature_0", "Creature_2", "Creature_3"}));
    EXPECT_EQ(m_pManager->GetUnitAt(3)->GetPriority(), 5);
    EXPECT_EQ(m_pManager->GetUnitAt(4), nullptr);
    EXPECT_EQ(m_pManager->GetUnitAt(-1), nullptr);

    LogCapture log;
    m_pManager->RemoveUnit("Creature_1");
    EXPECT_TRUE(log.Contains("Error while deleting unit. No unit with name. \"Creature_1\"\n"));
    EXPECT_EQ(m_pManager->GetUnitCount(), 4);
}

TEST_F(UnitManagerTest, DeletingTheManagerDeletesItsUnits)
{
    CreateCreature();
    m_pManager->CloneUnit("Creature", "_0");
    LogCapture log;
    m_pManager.reset();
    EXPECT_TRUE(log.Contains("Unit manager deleted. \n"));
    EXPECT_FALSE(static_cast<GeomObject*>(Find("Creature01_0"))->IsVisible());
}
