// The pod on the generated units scene with the shipped tuning values, run
// as the product runs it before its first frame and drawn on a device.

#include "Product/VelunarGroup.h"

#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObject.h"
#include "TestSupport/PixelReadback.h"

#include "PodFixture.h"

#include <algorithm>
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
        PodFixture::TearDown();
    }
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
        // Every bone but the tail is turned along the trail or bent.
        for (size_t b = 0; b + 1 < bones.size(); ++b)
            EXPECT_NE(bones[b].m_pBone->GetLocalMatrix(), bones[b].m_RestMatrix) << i << " bone " << b;
    }
}

TEST_F(VelunarPodDrawTest, VelunarsAreDrawnWhereTheirBodiesLie)
{
    CVelunarGroup& pod = BuildPod(4, 19, 2);
    Run(200, 0.03f);
    const CVelunar* pVelunar = pod.GetVelunar(0);
    const D3DXVECTOR3 centre = pVelunar->GetBodyBones()[2]->GetWorldPosition();

    // Looking straight down on the velunar from above.
    Camera camera("PodCamera");
    D3DXMATRIX at;
    D3DXMatrixTranslation(&at, centre.x, centre.y, centre.z + 150.0f);
    camera.SetLocalMatrix(at);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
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
    const D3DXMATRIX viewProjection = camera.GetViewMatrix() * camera.GetProjectionMatrix();
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (Object* pBone : pVelunar->GetBodyBones())
    {
        D3DXVECTOR3 screen;
        const D3DXVECTOR3 world = pBone->GetWorldPosition();
        D3DXVec3TransformCoord(&screen, &world, &viewProjection);
        const float x = (screen.x + 1.0f) * 0.5f * viewport.Width;
        const float y = (1.0f - screen.y) * 0.5f * viewport.Height;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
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
