// The pod on the generated units scene with the shipped tuning values, run
// as the product runs it before its first frame and drawn on a device.

#include "Product/VelunarGroup.h"

#include "Product/CylinderObstacle.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObject.h"
#include "TestSupport/DebugDrawing.h"
#include "TestSupport/PixelReadback.h"

#include "PodFixture.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace
{
// Pixels whose RGB differs from this mid-grey count as drawn.
const D3DCOLOR kClearColor = 0xFF808080;
const D3DCOLOR kWhite = 0xFFFFFFFF;

struct TBounds
{
    D3DXVECTOR3 low, high;
};

// The box that the corners of lines [begin, end) span is the expected one.
void ExpectBounds(const std::vector<TDebugLine>& lines, size_t begin, size_t end, const TBounds& expected,
                  const char* what)
{
    // The bounds start at the first line's start, so the range needs begin < end.
    TBounds bounds = {lines[begin].from, lines[begin].from};
    for (size_t i = begin; i < end; ++i)
        for (const D3DXVECTOR3& corner : {lines[i].from, lines[i].to})
            for (int axis = 0; axis < 3; ++axis)
            {
                bounds.low[axis] = std::min(bounds.low[axis], corner[axis]);
                bounds.high[axis] = std::max(bounds.high[axis], corner[axis]);
            }
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_NEAR(bounds.low[axis], expected.low[axis], 1e-3f) << what << " axis " << axis;
        EXPECT_NEAR(bounds.high[axis], expected.high[axis], 1e-3f) << what << " axis " << axis;
    }
    // Every line in the range must also be white.
    for (size_t i = begin; i < end; ++i)
        EXPECT_EQ(lines[i].colour, kWhite) << what;
}

class VelunarPodDrawTest : public PodFixture
{
protected:
    void TearDown() override
    {
        // The scene's current camera may be a camera local to the test body, gone by now;
        // resetting it leaves the scene no pointer to it.
        if (m_pScene)
            m_pScene->SetCurrentCamera(nullptr);
        GetDebugInfo()->Clear();
        PodFixture::TearDown();
    }
};
} // namespace

TEST_F(VelunarPodDrawTest, BodiesBendAwayFromTheirBindPose)
{
    CVelunarGroup& pod = BuildPod(4, 19, 2);
    // Two hundred steps of 0.03 s give 6 s of swimming.
    Run(200, 0.03f);
    for (int i = 0; i < pod.GetVelunarCount(); ++i)
    {
        const auto& bones = pod.GetVelunar(i)->GetBodyModifier()->GetBones();
        ASSERT_EQ(bones.size(), 6u);
        // Every bone but the tail is turned along the trail or bent, and
        // only turned: its rest matrix's size and shape stay.
        for (size_t b = 0; b + 1 < bones.size(); ++b)
        {
            const D3DXMATRIX& local = bones[b].m_pBone->GetLocalMatrix();
            EXPECT_NE(local, bones[b].m_RestMatrix) << i << " bone " << b;
            const D3DXMATRIX turn = bones[b].m_Rotation;
            // A determinant of 1 with unit-length rows means a pure rotation, with no scale and no
            // mirror.
            EXPECT_NEAR(D3DXMatrixDeterminant(&turn), 1.0f, 1e-4f) << i << " bone " << b;
            for (int row = 0; row < 3; ++row)
                EXPECT_NEAR(D3DXVec3Length(reinterpret_cast<const D3DXVECTOR3*>(&turn.m[row][0])), 1.0f, 1e-4f)
                    << i << " bone " << b << " row " << row;
        }
    }
}

TEST_F(VelunarPodDrawTest, VelunarsAreDrawnWhereTheirBodiesLie)
{
    CVelunarGroup& pod = BuildPod(4, 19, 2);
    Run(200, 0.03f);
    const CVelunar* pVelunar = pod.GetVelunar(0);
    // Body bone 2 serves as the point to aim the camera at.
    const D3DXVECTOR3 centre = pVelunar->GetBodyBones()[2]->GetWorldPosition();

    // Looking straight down on the velunar from above.
    Camera camera("PodCamera");
    D3DXMATRIX at;
    D3DXMatrixTranslation(&at, centre.x, centre.y, centre.z + 150.0f);
    camera.SetLocalMatrix(at);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // Updating under an identity parent gives the camera its world matrix before it is activated.
    camera.Update(identity);
    m_pScene->SetCurrentCamera(&camera);
    camera.Activate();

    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColor, 1.0f, 0);
    m_Device->BeginScene();
    m_pScene->Render();
    m_Device->EndScene();
    const std::vector<D3DCOLOR> pixels = ReadBackBufferPixels(m_Device.Get());

    // The screen box of the body bones, where the skinned body must show.
    D3DVIEWPORT9 viewport;
    m_Device->GetViewport(&viewport);
    // D3DX multiplies row vectors, so the view comes before the projection.
    const D3DXMATRIX viewProjection = camera.GetViewMatrix() * camera.GetProjectionMatrix();
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (Object* pBone : pVelunar->GetBodyBones())
    {
        D3DXVECTOR3 screen;
        const D3DXVECTOR3 world = pBone->GetWorldPosition();
        D3DXVec3TransformCoord(&screen, &world, &viewProjection);
        // Normalised device coordinates in [-1, 1] map to pixels, with y flipped because screen
        // rows grow downward; screen.x = 0 lands at Width / 2.
        const float x = (screen.x + 1.0f) * 0.5f * viewport.Width;
        const float y = (1.0f - screen.y) * 0.5f * viewport.Height;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    // The bones must span a few pixels for the coverage check to mean anything.
    ASSERT_GT(right - left + bottom - top, 5.0f);
    int drawn = 0;
    int inside = 0;
    // The box grows by a 2-pixel margin and is clamped to the viewport.
    for (int y = std::max(0, static_cast<int>(top) - 2); y <= std::min<int>(viewport.Height - 1, bottom + 2); ++y)
    {
        for (int x = std::max(0, static_cast<int>(left) - 2); x <= std::min<int>(viewport.Width - 1, right + 2); ++x)
        {
            ++inside;
            // The mask ignores alpha when a pixel is compared with the clear colour.
            drawn += (pixels[y * viewport.Width + x] & 0xFFFFFF) != (kClearColor & 0xFFFFFF);
        }
    }
    // More than a quarter of the box must show something other than the clear colour.
    EXPECT_GT(drawn, inside / 4) << drawn << " of " << inside;
}

TEST_F(VelunarPodDrawTest, ATrailIsDrawnThroughItsPoints)
{
    CVelunarGroup& pod = BuildPod(4, 1, 1);
    Run(100, 0.03f);
    const CVelunar& velunar = *pod.GetVelunar(0);
    const std::deque<D3DXVECTOR3>& trail = velunar.GetTrail();
    ASSERT_GT(trail.size(), 20u);
    velunar.DrawTrail();
    const std::vector<TDebugLine> lines = DebugLines();
    // A trail of n points draws n - 1 segments, one for each pair of neighbouring points.
    ASSERT_EQ(lines.size(), trail.size() - 1);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_EQ(lines[i].from, trail[i]) << "segment " << i;
        EXPECT_EQ(lines[i].to, trail[i + 1]) << "segment " << i;
        EXPECT_EQ(lines[i].colour, kWhite) << "segment " << i;
    }
}

TEST_F(VelunarPodDrawTest, ThePodDrawsItsAreaCellsTrailsAndObstacles)
{
    CVelunarGroup& pod = BuildPod(4, 2, 1);
    // Around the model's own mesh, found in the units' scene by its name.
    pod.AddCylinderObstacle("Velunar01");
    ASSERT_EQ(pod.GetObstacleCount(), 1);
    Run(50, 0.03f);
    // The shipped area: 600 x 600 x 260 around (0, 0, -100), cut 15 x 15 x 10.
    const TBounds area = {D3DXVECTOR3(-300, -300, -230), D3DXVECTOR3(300, 300, 30)};
    // A box is 12 edges, and the shipped cut gives 15 * 15 * 10 = 2250 cells.
    const size_t kBoxLines = 12, kCells = 15 * 15 * 10;

    pod.DrawArea();
    std::vector<TDebugLine> lines = DebugLines();
    ASSERT_EQ(lines.size(), kBoxLines);
    ExpectBounds(lines, 0, kBoxLines, area, "area");
    GetDebugInfo()->Clear();

    // A cylinder of 18 sides around the obstacle: an upright, a bottom and
    // a top edge per side, every corner on its radius.
    const IObstacle* pObstacle = pod.GetObstacle(0);
    const float radius = static_cast<const CylinderObstacle*>(pObstacle)->GetRadius();
    pod.DrawObstacles();
    lines = DebugLines();
    // Eighteen sides with three edges each make 54 lines.
    ASSERT_EQ(lines.size(), 54u);
    for (const TDebugLine& line : lines)
        for (const D3DXVECTOR3& corner : {line.from, line.to})
        {
            const D3DXVECTOR3 out = corner - pObstacle->GetPosition();
            // Only the horizontal distance is measured, so the top and bottom corners sit on the
            // same radius.
            EXPECT_NEAR(sqrtf(out.x * out.x + out.y * out.y), radius, 1e-3f);
        }
    GetDebugInfo()->Clear();

    // Everything at once: the area, the cells when asked, every trail, the obstacles.
    const size_t trailLines = pod.GetVelunar(0)->GetTrail().size() + pod.GetVelunar(1)->GetTrail().size() +
                              pod.GetVelunar(2)->GetTrail().size() - 3;
    pod.DrawDebug(false);
    lines = DebugLines();
    ASSERT_EQ(lines.size(), kBoxLines + trailLines + 54);
    ExpectBounds(lines, 0, kBoxLines, area, "area");
    // The area comes first, then the trails, then the obstacles.
    EXPECT_EQ(lines[kBoxLines].from, pod.GetVelunar(0)->GetTrail()[0]);
    GetDebugInfo()->Clear();

    pod.DrawDebug(true);
    lines = DebugLines();
    // The cell boxes come straight after the area box and before the trails.
    ASSERT_EQ(lines.size(), kBoxLines * (1 + kCells) + trailLines + 54);
    // The first cell spans 40 x 40 x 26 from the area's low corner.
    ExpectBounds(lines, kBoxLines, 2 * kBoxLines, {D3DXVECTOR3(-300, -300, -230), D3DXVECTOR3(-260, -260, -204)},
                 "first cell");
    // The last cell's box starts after the area box and the first 2249 cells.
    ExpectBounds(lines, kBoxLines * kCells, kBoxLines * (1 + kCells),
                 {D3DXVECTOR3(260, 260, 4), D3DXVECTOR3(300, 300, 30)}, "last cell");
    EXPECT_EQ(lines[kBoxLines * (1 + kCells)].from, pod.GetVelunar(0)->GetTrail()[0]);
}
