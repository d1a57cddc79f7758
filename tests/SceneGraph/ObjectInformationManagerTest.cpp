/*
 * Tests the process-wide object information manager: picking at screen points, toggling visibility
 * and printing a description of the selection. The manager tracks objects as they are built and
 * destroyed, so a PickTarget built on the stack is pickable at once and disappears from the list
 * when it goes out of scope. Because the manager is shared, the fixture clears its selection
 * before and after every test.
 */
#include "SceneGraph/ObjectInformationManager.h"

#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "Graphics/Mesh.h"
#include "Render/RenderDevice.h"
#include "TestSupport/D3DTestDevice.h"
#include "Text/DebugInfo.h"

#include "TestSceneFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// An object under given pixels at a given distance.
class PickTarget : public GeomObject
{
public:
    PickTarget(const char* name, float distance) : GeomObject(name), m_fDistance(distance) {}
    // Reports a hit for any x below 100 at a fixed distance and ignores y, so tests choose hits by
    // x alone.
    bool PickAtScreenPoint(int x, int, float* pDistance) override
    {
        *pDistance = m_fDistance;
        return x < 100;
    }

private:
    float m_fDistance;
};

class ObjectInformation : public ::testing::Test
{
protected:
    void SetUp() override { m_pManager->SetSelected(nullptr); }
    void TearDown() override { m_pManager->SetSelected(nullptr); }

    void Pick(int x, int y) { m_pManager->HandleInput(CObjectInformationManager::ACTION_PICK, x, y); }

    CObjectInformationManager* m_pManager = GetObjectInformationManager();
};
}

TEST_F(ObjectInformation, RepeatedPicksWalkFromNearToFar)
{
    PickTarget disabled("Disabled", 1.0f);
    disabled.SetEnabled(false);
    PickTarget farther("Far", 9.0f);
    PickTarget behind("Behind", -2.0f);
    PickTarget nearest("Near", 5.0f);

    Pick(10, 10);
    EXPECT_EQ(m_pManager->GetSelected(), &nearest);
    // The selected object gets debug flags 0x3f, and the one left behind is reset to 0.
    EXPECT_EQ(nearest.GetDebugFlags(), 0x3fu);
    // Repeated picks at one point go from the nearest hit (5) to the next (9) and back. The
    // disabled target and the one behind the camera (−2) are never chosen.
    Pick(10, 10);
    EXPECT_EQ(m_pManager->GetSelected(), &farther);
    EXPECT_EQ(nearest.GetDebugFlags(), 0u);
    Pick(10, 10);
    EXPECT_EQ(m_pManager->GetSelected(), &nearest);

    // Elsewhere the walk starts again at the nearest.
    Pick(10, 10);
    // Moving to another point starts the walk again at the nearest hit.
    Pick(20, 10);
    EXPECT_EQ(m_pManager->GetSelected(), &nearest);

    // No hit there: only the pick index changes.
    Pick(500, 10);
    EXPECT_EQ(m_pManager->GetSelected(), &nearest);
    EXPECT_EQ(m_pManager->GetPickIndex(), -1);

    // Picking the selection again deselects it; the index counts the
    // disabled object too.
    const auto& objects = m_pManager->GetObjects();
    const auto first = std::find(objects.begin(), objects.end(), static_cast<CObjectInformation*>(&disabled));
    Pick(20, 10);
    EXPECT_EQ(m_pManager->GetSelected(), nullptr);
    // The four targets were built in a row, disabled first and nearest fourth, so nearest sits
    // three places after disabled in the manager's list.
    EXPECT_EQ(m_pManager->GetPickIndex(), static_cast<int>(first - objects.begin()) + 3);
}

TEST_F(ObjectInformation, ASingleObjectIsSelectedAndDeselectedInTurnAndForgottenWhenDestroyed)
{
    auto pOnly = std::make_unique<PickTarget>("Only", 3.0f);
    Pick(30, 30);
    EXPECT_EQ(m_pManager->GetSelected(), pOnly.get());
    Pick(30, 30);
    EXPECT_EQ(m_pManager->GetSelected(), nullptr);
    EXPECT_EQ(pOnly->GetDebugFlags(), 0u);
    Pick(30, 30);
    EXPECT_EQ(m_pManager->GetSelected(), pOnly.get());

    const size_t count = m_pManager->GetObjects().size();
    pOnly.reset();
    // Destroying the selected object also clears the selection.
    EXPECT_EQ(m_pManager->GetSelected(), nullptr);
    EXPECT_EQ(m_pManager->GetObjects().size(), count - 1);
}

TEST_F(ObjectInformation, ToggleHidesTheSelectionAndItsGeometryChildren)
{
    GeomObject parent("Parent");
    GeomObject child("Child");
    GeomObject grandChild("GrandChild");
    Camera camera("Camera");
    GeomObject underCamera("UnderCamera");
    parent.AttachChild(&child);
    child.AttachChild(&grandChild);
    parent.AttachChild(&camera);
    camera.AttachChild(&underCamera);

    // With nothing selected, the toggle has nothing to act on.
    m_pManager->HandleInput(CObjectInformationManager::ACTION_TOGGLE_VISIBILITY, 0, 0);
    m_pManager->SetSelected(&parent);
    m_pManager->HandleInput(CObjectInformationManager::ACTION_TOGGLE_VISIBILITY, 0, 0);
    EXPECT_FALSE(parent.IsVisible());
    EXPECT_FALSE(child.IsVisible());
    EXPECT_FALSE(grandChild.IsVisible());
    // Hiding goes down through geometry children but stops at the camera, so the object under the
    // camera stays visible.
    EXPECT_TRUE(underCamera.IsVisible());
    m_pManager->HandleInput(CObjectInformationManager::ACTION_TOGGLE_VISIBILITY, 0, 0);
    EXPECT_TRUE(grandChild.IsVisible());
}

TEST_F(ObjectInformation, TheDescriptionListsTheObjectAndEachMesh)
{
    D3DTestDevice device;
    ASSERT_TRUE(device);
    GetRenderDevice()->SetDevice(device.Get());
    {
        TestSceneFolder folder;
        ScenePack::Scene file;
        AddMaterial(file, "Plain", "");
        ScenePack::Material* pSand = AddMaterial(file, "Sand", "");
        SetColor(pSand->mutable_diffuse(), 1.0f, 0.5f, 0.25f);
        SetColor(pSand->mutable_ambient(), 0.1f, 0.2f, 0.3f);
        pSand->set_metadata("{\"grain\":2}");
        AddGeomObject(file, "Pivot", nullptr, Translation(0, 0, 0));
        AddQuadMesh(AddGeomObject(file, "Shell", "Pivot", Translation(1, 2, 3)), -1, -1, 1, 1, 0, "Sand");
        AddCamera(file, "Camera01", nullptr, Translation(1, 2, 13));
        folder.Write("Described.SSS", file);
        Scene scene(device.Get());
        ASSERT_TRUE(scene.LoadSceneFile("Described.SSS", nullptr));

        CDebugInfo* pDebug = GetDebugInfo();
        pDebug->Clear();
        m_pManager->PrintSelectedInfo();
        // With no selection, nothing is printed.
        EXPECT_TRUE(pDebug->GetConsoleLines().empty());

        m_pManager->SetCamera(scene.GetCurrentCamera());
        m_pManager->SetSelected(scene.GetGeomObject("Shell"));
        m_pManager->PrintSelectedInfo();
        const std::vector<std::string> lines(pDebug->GetConsoleLines().begin(), pDebug->GetConsoleLines().end());
        ASSERT_EQ(lines.size(), 11u);
        EXPECT_EQ(lines[0], "Object: Shell");
        EXPECT_EQ(lines[1], "Position: 1.000000, 2.000000, 3.000000");
        EXPECT_EQ(lines[2], "Animation time: 0.000000"); // not running
        // The camera at (1,2,13) and the shell at (1,2,3) are 10 apart.
        EXPECT_EQ(lines[3], "Distance from camera: 10.000000");
        EXPECT_EQ(lines[4], "Parent: Pivot");
        EXPECT_EQ(lines[5], "Visible: true");
        EXPECT_EQ(lines[6], "Mesh 0: [faces: 2   vertices: 4   material: Sand   maps: ");
        // Only the prefix is pinned, because the effect name depends on what loading chose.
        EXPECT_EQ(lines[7].rfind("   effect: ", 0), 0u);
        EXPECT_EQ(lines[8], "   format: S: POSITION NORMAL COLOR0 TEXCOORD0(2) \n");
        EXPECT_EQ(lines[9], "   material props: (D 1.00 0.50 0.25 1.00, A 0.10 0.20 0.30 1.00, S 0.00 0.00 0.00 1.00)");
        EXPECT_EQ(lines[10], "   metadata: {\"grain\":2}]");
        // The selection is cleared before the scene is destroyed, so the shared manager keeps no
        // pointer into it.
        m_pManager->SetSelected(nullptr);
        pDebug->Clear();
    }
    GetRenderDevice()->SetDevice(nullptr);
}
