/*
 * Tests the pod through the fixture's tuning and units scene. It covers how the pod clones
 * velunars with their own bones, names and levels, how tuning cuts its area into cells and how
 * many cells the debug drawing shows, and which material each velunar wears. It also covers the
 * open area test, the centre of an empty pod and what happens when an obstacle's object is
 * missing. Tuning values are set before ApplyQuality or BuildPod reads them.
 */
#include "Product/VelunarGroup.h"

#include "Graphics/Material.h"
#include "Graphics/Mesh.h"
#include "SceneGraph/GeomObject.h"
#include "TestSupport/DebugDrawing.h"
#include "TestSupport/LogCapture.h"

#include "PodFixture.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>
#include <string>

using VelunarGroupTest = PodFixture;

TEST_F(VelunarGroupTest, ClonesBindTheirOwnBonesAndShareLevels)
{
    // Nineteen clones and the original make 20 velunars, two to a level.
    CVelunarGroup& pod = BuildPod(4, 19, 2);
    ASSERT_EQ(pod.GetVelunarCount(), 20);
    EXPECT_EQ(pod.GetVelunar(0)->GetDummy()->GetName(), "Velunar01Dummy01");
    // Clones add a suffix numbered from the first clone, so velunar 1 gets _0 and velunar 19 gets
    // _18; the original keeps the plain name.
    EXPECT_EQ(pod.GetVelunar(1)->GetDummy()->GetName(), "Velunar01Dummy01_0");
    EXPECT_EQ(pod.GetVelunar(19)->GetMesh()->GetName(), "Velunar01_18");
    EXPECT_EQ(pod.GetVelunar(0)->GetJaw()->GetName(), "Velunar01Bone_Jaw01");
    EXPECT_EQ(pod.GetVelunar(1)->GetJaw()->GetName(), "Velunar01Bone_Jaw01_0");
    const std::vector<Object*>& body = pod.GetVelunar(1)->GetBodyBones();
    ASSERT_EQ(body.size(), 6u);
    EXPECT_EQ(body.front()->GetName(), "Velunar01Bone_Body01_0");
    EXPECT_EQ(body.back()->GetName(), "Velunar01Bone_Body06_0");
    // Pairs of index and level: with two to a level, the level is index / 2, so velunar 19 is on
    // level 9.
    const int levels[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {18, 9}, {19, 9}};
    for (const auto& level : levels)
        EXPECT_EQ(pod.GetVelunar(level[0])->GetLevel(), level[1]) << level[0];
    // One past the last velunar gives nullptr.
    EXPECT_EQ(pod.GetVelunar(20), nullptr);
}

TEST_F(VelunarGroupTest, NoVelunarsPerLevelCountsAsOne)
{
    // Zero velunars per level counts as one, so the original and both clones each get their own
    // level.
    CVelunarGroup& pod = BuildPod(4, 2, 0);
    ASSERT_EQ(pod.GetVelunarCount(), 3);
    for (int i = 0; i < pod.GetVelunarCount(); ++i)
        EXPECT_EQ(pod.GetVelunar(i)->GetLevel(), i);
}

// The velunars' fin handlers reach into them: when the pod goes, nothing is
// left under the fins' names (which every velunar shares) for an edit to run.
TEST_F(VelunarGroupTest, TheFinHandlersGoWithThePod)
{
    BuildPod(4, 2, 1);
    int nCalls = 0;
    const char* const kFinValues[] = {"Velunarss.Parts.PlavnikDown.Strength.x",
                                      "Velunarss.Parts.PlavnikUp.Frequency.z"};
    for (const char* pszName : kFinValues)
        m_Tuning.AddChangeHandler(pszName, [&nCalls](float) { ++nCalls; });
    nCalls = 0;
    // Destroying the pod must remove every handler under these names, including the counting ones
    // the test added, for the count to stay at zero.
    m_pPod.reset();
    for (const char* pszName : kFinValues)
        m_Tuning.CallChangeHandlers(pszName);
    EXPECT_EQ(nCalls, 0);
}

TEST_F(VelunarGroupTest, TheAreaIsCutIntoItsCells)
{
    const struct
    {
        float subdivisions; // along every axis; the shipped values when negative
        D3DXVECTOR3 size;
        int i, j, k;
        D3DXVECTOR3 centre;
    } cases[] = {
        // The shipped box 600 x 600 x 260 around (0, 0, -100), cut 15 x 15 x 10.
        {-1.0f, D3DXVECTOR3(40, 40, 26), 0, 0, 0, D3DXVECTOR3(-280, -280, -217)},
        {-1.0f, D3DXVECTOR3(40, 40, 26), 14, 14, 9, D3DXVECTOR3(280, 280, 17)},
        // No subdivisions: one cell, the whole box.
        {0.0f, D3DXVECTOR3(600, 600, 260), 0, 0, 0, D3DXVECTOR3(0, 0, -100)},
        {2.9f, D3DXVECTOR3(300, 300, 130), 1, 0, 1, D3DXVECTOR3(150, -150, -35)},
        // More cells than the debug drawing shows are still cells.
        {100.0f, D3DXVECTOR3(6, 6, 2.6f), 99, 99, 99, D3DXVECTOR3(297, 297, 28.7f)},
        {std::nanf(""), D3DXVECTOR3(600, 600, 260), 0, 0, 0, D3DXVECTOR3(0, 0, -100)},
        {1e30f, D3DXVECTOR3(0, 0, 0), 0, 0, 0, D3DXVECTOR3(-300, -300, -230)},
    };
    for (const auto& c : cases)
    {
        // A negative value keeps the shipped subdivisions. Any other value, NaN included because
        // !(NaN < 0) is true, is set on all three axes.
        if (!(c.subdivisions < 0.0f))
            for (const char* axis : {"x", "y", "z"})
                SetTuning(std::string("Velunarss.Area.NumSubdivisions.") + axis, c.subdivisions);
        // Worked cells: 600 / 15 = 40 and 260 / 10 = 26. Cell 14 centres at -300 + 14 * 40 + 20 =
        // 280, and cell 9 along z at -230 + 9 * 26 + 13 = 17. A value of 2.9 counts as 2 cells of
        // 300 x 300 x 130, NaN gives a single cell, and 1e30 gives cells of no size centred on the
        // box's low corner.
        CVelunarGroup pod;
        pod.ApplyQuality(&m_Tuning, 4);
        SCOPED_TRACE(testing::Message() << c.subdivisions << ": " << c.i << " " << c.j << " " << c.k);
        const D3DXVECTOR3 size = pod.GetCellSize();
        const D3DXVECTOR3 centre = pod.GetCellCenter(c.i, c.j, c.k);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(size[axis], c.size[axis], 1e-3f) << axis;
            EXPECT_NEAR(centre[axis], c.centre[axis], 1e-3f) << axis;
        }
    }
}

TEST_F(VelunarGroupTest, TheDebugDrawingShowsAtMost64CellsASide)
{
    // Sixty-five cells along x are one more than the drawing shows.
    SetTuning("Velunarss.Area.NumSubdivisions.x", 65.0f);
    SetTuning("Velunarss.Area.NumSubdivisions.y", 1.0f);
    SetTuning("Velunarss.Area.NumSubdivisions.z", 1.0f);
    CVelunarGroup pod;
    pod.ApplyQuality(&m_Tuning, 4);
    GetDebugInfo()->Clear();
    pod.DrawDebug(true);
    // The area's box, then a box for each of the first 64 cells along x.
    const std::vector<TDebugLine> lines = DebugLines();
    // Each box is 12 lines: the area box and then 64 cell boxes, so the 65th cell is left out.
    ASSERT_EQ(lines.size(), 12u * (1 + 64));
    float lastRight = -FLT_MAX;
    for (size_t i = 12 * 64; i < lines.size(); ++i)
        lastRight = std::max({lastRight, lines[i].from.x, lines[i].to.x});
    // Its right edge is -300 + 64 * 600 / 65, about 290.77, short of the area's edge at 300.
    EXPECT_NEAR(lastRight, -300.0f + 64 * 600.0f / 65, 1e-3f);
    GetDebugInfo()->Clear();
}

TEST_F(VelunarGroupTest, EveryVelunarWearsOneOfTheSkins)
{
    CVelunarGroup& pod = BuildPod(4, 9, 1);
    const std::set<std::string> skins = {"Velunar 01", "Velunar 02", "Velunar 03"};
    std::set<std::string> worn;
    for (int i = 0; i < pod.GetVelunarCount(); ++i)
    {
        const std::string name = pod.GetVelunar(i)->GetMesh()->GetMesh(0)->GetMaterial()->GetName();
        EXPECT_EQ(skins.count(name), 1u) << name;
        worn.insert(name);
    }
    // Across ten velunars, more than one skin is worn.
    EXPECT_GT(worn.size(), 1u);
}

TEST_F(VelunarGroupTest, WithoutSkinsEachVelunarKeepsItsOwnMaterialCopy)
{
    m_pPod = std::make_unique<CVelunarGroup>();
    m_pPod->ApplyQuality(&m_Tuning, 4);
    // The original and two clones make three units.
    EXPECT_EQ(m_pPod->CreateUnits(m_pScene.get(), 2), 3);
    m_pPod->CreateVelunars(&m_Tuning, m_pScene.get(), 1);
    // Each copy is named after the material and its velunar's mesh, followed by _00.
    const char* const copies[] = {"Velunar 01_Velunar01_00", "Velunar 01_Velunar01_0_00", "Velunar 01_Velunar01_1_00"};
    for (int i = 0; i < 3; ++i)
    {
        Material* pMaterial = m_pPod->GetVelunar(i)->GetMesh()->GetMesh(0)->GetMaterial();
        EXPECT_EQ(pMaterial->GetName(), copies[i]);
        // Every copy is registered in the scene under its own name.
        EXPECT_EQ(m_pScene->GetMaterial(copies[i]), pMaterial);
    }
}

TEST_F(VelunarGroupTest, AreaIsOpenAndAnEmptyPodKeepsItsCentre)
{
    // A pod with quality applied but no velunars.
    CVelunarGroup pod;
    pod.ApplyQuality(&m_Tuning, 4);
    // The shipped box: 600 x 600 x 260 around (0, 0, -100).
    const struct
    {
        D3DXVECTOR3 point;
        bool inside;
    } cases[] = {
        {D3DXVECTOR3(0, 0, -100), true},     {D3DXVECTOR3(299, -299, 29), true}, {D3DXVECTOR3(300, 0, -100), false},
        {D3DXVECTOR3(0, -300, -100), false}, {D3DXVECTOR3(0, 0, 30), false},     {D3DXVECTOR3(0, 0, -230), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pod.IsInsideArea(c.point), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;
    pod.Update(0.01f);
    // With no velunars to average, the centre stays at the origin.
    EXPECT_EQ(pod.GetCenter(), D3DXVECTOR3(0, 0, 0));
}

TEST_F(VelunarGroupTest, MissingCylinderIsLoggedAndLeftOut)
{
    CVelunarGroup unitless;
    // Before its units the pod knows no scene to look in.
    unitless.AddCylinderObstacle("Velunar01");
    // Before any units, the call adds nothing.
    EXPECT_EQ(unitless.GetObstacleCount(), 0);
    CVelunarGroup& pod = BuildPod(4, 1, 1);
    LogCapture log;
    pod.AddCylinderObstacle("Camera_Cylinder01", m_pScene.get());
    // Without a scene argument, the pod looks in the scene it got with its units; the name is
    // missing there, and the call logs it.
    pod.AddCylinderObstacle("Camera_Cylinder02");
    EXPECT_TRUE(log.Contains("No object with name \"Camera_Cylinder02\""));
    // Neither cylinder name is found, so the pod holds no obstacle.
    EXPECT_EQ(pod.GetObstacleCount(), 0);
    Run(10, 0.01f);
    // The pod still runs ten steps with both velunars after the failed lookups.
    EXPECT_EQ(pod.GetVelunarCount(), 2);
}
