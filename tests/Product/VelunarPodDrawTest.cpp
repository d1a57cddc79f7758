// The pod on the generated units scene with the shipped tuning values, run
// as the product runs it before its first frame and drawn on a device.

#include "Product/VelunarGroup.h"

#include "Product/CylinderObstacle.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObject.h"
#include "TestSupport/PixelReadback.h"
#include "Text/DebugInfo.h"

#include "PodFixture.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace
{
const D3DCOLOR kClearColor = 0xFF808080;

class VelunarPodDrawTest : public PodFixture
{
protected:
    void TearDown() override
    {
        if (m_pScene)
            m_pScene->SetCurrentCamera(nullptr);
        GetDebugInfo()->Clear();
        PodFixture::TearDown();
    }

    // A camera straight above the point, looking down on it.
    void LookDownOn(const D3DXVECTOR3& centre, float height)
    {
        m_pCamera = std::make_unique<Camera>("PodCamera");
        D3DXMATRIX at;
        D3DXMatrixTranslation(&at, centre.x, centre.y, centre.z + height);
        m_pCamera->SetLocalMatrix(at);
        m_pCamera->SetFarPlane(10000.0f);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        m_pCamera->Update(identity);
        m_pScene->SetCurrentCamera(m_pCamera.get());
        m_pCamera->Activate();
    }

    // Where a world point lands on the back buffer, in pixels.
    D3DXVECTOR2 ScreenPoint(const D3DXVECTOR3& world) const
    {
        D3DVIEWPORT9 viewport;
        m_Device->GetViewport(&viewport);
        const D3DXMATRIX viewProjection = m_pCamera->GetViewMatrix() * m_pCamera->GetProjectionMatrix();
        D3DXVECTOR3 screen;
        D3DXVec3TransformCoord(&screen, &world, &viewProjection);
        return D3DXVECTOR2((screen.x + 1.0f) * 0.5f * viewport.Width, (1.0f - screen.y) * 0.5f * viewport.Height);
    }

    // What the debug overlay holds, drawn alone on a black frame.
    std::vector<D3DCOLOR> RenderOverlay()
    {
        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        m_Device->BeginScene();
        GetDebugInfo()->Render();
        m_Device->EndScene();
        GetDebugInfo()->Clear();
        return ReadBackBufferPixels(m_Device.Get());
    }

    // A white pixel within two pixels of the point.
    bool IsWhiteNear(const std::vector<D3DCOLOR>& pixels, const D3DXVECTOR2& point) const
    {
        D3DVIEWPORT9 viewport;
        m_Device->GetViewport(&viewport);
        for (int y = static_cast<int>(point.y) - 2; y <= static_cast<int>(point.y) + 2; ++y)
            for (int x = static_cast<int>(point.x) - 2; x <= static_cast<int>(point.x) + 2; ++x)
                if (x >= 0 && y >= 0 && x < static_cast<int>(viewport.Width) && y < static_cast<int>(viewport.Height) &&
                    pixels[y * viewport.Width + x] == 0xFFFFFF)
                    return true;
        return false;
    }

    static size_t CountWhite(const std::vector<D3DCOLOR>& pixels)
    {
        return static_cast<size_t>(std::count(pixels.begin(), pixels.end(), 0xFFFFFFu));
    }

    std::unique_ptr<Camera> m_pCamera;
};
} // namespace

TEST_F(VelunarPodDrawTest, BodiesBendAwayFromTheirBindPose)
{
    CVelunarGroup& pod = BuildPod(4, 19, 2);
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
    // Looking straight down on the velunar from above.
    LookDownOn(pVelunar->GetBodyBones()[2]->GetWorldPosition(), 150.0f);

    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColor, 1.0f, 0);
    m_Device->BeginScene();
    m_pScene->Render();
    m_Device->EndScene();
    const std::vector<D3DCOLOR> pixels = ReadBackBufferPixels(m_Device.Get());

    // The screen box of the body bones, where the skinned body must show.
    D3DVIEWPORT9 viewport;
    m_Device->GetViewport(&viewport);
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (Object* pBone : pVelunar->GetBodyBones())
    {
        const D3DXVECTOR2 point = ScreenPoint(pBone->GetWorldPosition());
        left = std::min(left, point.x);
        right = std::max(right, point.x);
        top = std::min(top, point.y);
        bottom = std::max(bottom, point.y);
    }
    ASSERT_GT(right - left + bottom - top, 5.0f);
    int drawn = 0;
    int inside = 0;
    for (int y = std::max(0, static_cast<int>(top) - 2); y <= std::min<int>(viewport.Height - 1, bottom + 2); ++y)
    {
        for (int x = std::max(0, static_cast<int>(left) - 2); x <= std::min<int>(viewport.Width - 1, right + 2); ++x)
        {
            ++inside;
            drawn += (pixels[y * viewport.Width + x] & 0xFFFFFF) != (kClearColor & 0xFFFFFF);
        }
    }
    EXPECT_GT(drawn, inside / 4) << drawn << " of " << inside;
}

TEST_F(VelunarPodDrawTest, ATrailIsDrawnThroughItsPoints)
{
    CVelunarGroup& pod = BuildPod(4, 1, 1);
    Run(100, 0.03f);
    const CVelunar& velunar = *pod.GetVelunar(0);
    const std::deque<D3DXVECTOR3>& trail = velunar.GetTrail();
    ASSERT_GT(trail.size(), 20u);
    LookDownOn(trail[trail.size() / 2], 200.0f);
    EXPECT_EQ(CountWhite(RenderOverlay()), 0u);
    velunar.DrawTrail();
    const std::vector<D3DCOLOR> pixels = RenderOverlay();
    for (size_t i = 0; i < trail.size(); i += 10)
        EXPECT_TRUE(IsWhiteNear(pixels, ScreenPoint(trail[i]))) << "point " << i;
}

TEST_F(VelunarPodDrawTest, ThePodDrawsItsAreaCellsTrailsAndObstacles)
{
    CVelunarGroup& pod = BuildPod(4, 2, 1);
    // Around the model's own mesh, found in the units' scene by its name.
    pod.AddCylinderObstacle("Velunar01");
    ASSERT_EQ(pod.GetObstacleCount(), 1);
    Run(50, 0.03f);
    // The shipped area: 600 x 600 x 260 around (0, 0, -100); its top at z = 30.
    LookDownOn(D3DXVECTOR3(0, 0, 30), 400.0f);

    pod.DrawArea();
    const std::vector<D3DCOLOR> area = RenderOverlay();
    for (const D3DXVECTOR3& edge : {D3DXVECTOR3(300, 0, 30), D3DXVECTOR3(-300, 0, 30), D3DXVECTOR3(0, 300, 30),
                                    D3DXVECTOR3(0, -300, 30), D3DXVECTOR3(150, 300, 30)})
        EXPECT_TRUE(IsWhiteNear(area, ScreenPoint(edge))) << edge.x << " " << edge.y;
    EXPECT_FALSE(IsWhiteNear(area, ScreenPoint(D3DXVECTOR3(100, 100, 30))));

    pod.DrawObstacles();
    const std::vector<D3DCOLOR> obstacles = RenderOverlay();
    const IObstacle* pObstacle = pod.GetObstacle(0);
    const float radius = static_cast<const CylinderObstacle*>(pObstacle)->GetRadius();
    EXPECT_TRUE(IsWhiteNear(obstacles, ScreenPoint(pObstacle->GetPosition() + D3DXVECTOR3(radius, 0, 0))));
    EXPECT_GT(CountWhite(obstacles), 0u);

    // Everything at once, with and without the cells (15 x 15 x 10 shipped).
    pod.DrawDebug(false);
    const std::vector<D3DCOLOR> debug = RenderOverlay();
    const D3DXVECTOR3 cell = pod.GetCellCenter(3, 5, 9);
    EXPECT_FALSE(IsWhiteNear(debug, ScreenPoint(cell + D3DXVECTOR3(20, 10, 13))));
    EXPECT_TRUE(IsWhiteNear(debug, ScreenPoint(D3DXVECTOR3(300, 0, 30))));
    EXPECT_TRUE(IsWhiteNear(debug, ScreenPoint(pod.GetVelunar(1)->GetTrail()[5])));
    pod.DrawDebug(true);
    const std::vector<D3DCOLOR> cells = RenderOverlay();
    EXPECT_TRUE(IsWhiteNear(cells, ScreenPoint(cell + D3DXVECTOR3(20, 10, 13))));
    EXPECT_GT(CountWhite(cells), CountWhite(debug));
}
