/*
 * Tests geometry objects loaded into a scene on a test device. Each test adds objects, meshes,
 * lights and materials to a scene file description; Load writes it to the test folder, builds a
 * Scene and activates its camera. The checks then read back rendered pixels or query the objects.
 * The cases cover lit drawing, what loading builds (meshes, boxes, render queue parts, occluders,
 * ambient and light exclusion), ray and pick queries, screen rectangles, the glow interface's
 * material swap, debug geometry on hidden objects, and cloning.
 */
#include "SceneGraph/GeomObject.h"

#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObjectPart.h"
#include "SceneGraph/Light.h"
#include "SceneGraph/Scene.h"
#include "Graphics/Material.h"
#include "Graphics/Mesh.h"
#include "Graphics/TestImages.h"
#include "Render/GeometryHelpers.h"
#include "Render/RenderDevice.h"
#include "TestSupport/D3DTestDevice.h"
#include "TestSupport/PixelReadback.h"
#include "Text/DebugInfo.h"

#include "TestSceneFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// This is the largest finite float. The bounding boxes and screen rectangles checked below keep
// plus or minus this start value when nothing updates them.
constexpr float kFloatMax = 3.4028235e38f;

void ExpectVector(const D3DXVECTOR3& actual, float x, float y, float z)
{
    EXPECT_NEAR(actual.x, x, 1e-3f);
    EXPECT_NEAR(actual.y, y, 1e-3f);
    EXPECT_NEAR(actual.z, z, 1e-3f);
}

// A fixed-function effect: the Diffuse texture times the lit vertex colour.
const char* const kLitEffect = R"~(<?xml version="1.0" encoding="UTF-8"?>
<Effect><Name>BasicDiffuse</Name><Condition><Texture>Diffuse</Texture></Condition>
<Technique><Name>Lit</Name><Pass>
  <RenderState State="Lighting" Value="True"/>
  <RenderState State="DiffuseMaterialSource" Value="Color1"/>
  <RenderState State="CullMode" Value="None"/>
  <Stage>
    <Texture Value="Variable:Diffuse"/>
    <TextureStageState State="ColorArg1" Value="Texture"/>
    <TextureStageState State="ColorArg2" Value="Diffuse"/>
    <TextureStageState State="ColorOp" Value="Modulate"/>
  </Stage>
</Pass></Technique></Effect>
)~";

class GeomObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Device);
        GetRenderDevice()->SetDevice(m_Device.Get());
        m_Folder.WriteBytes("Lit.xml", kLitEffect);
        // The texture is a single colour, so under full light a drawn pixel shows 0x4080C0.
        AddTextureImage(m_File, "Blue.tga", TestImages::Tga(4, 4, 0xFF4080C0));
        AddMaterial(m_File, "Lit", "Blue.tga");
        // Looks down the z axis at the origin.
        AddCamera(m_File, "Camera01", nullptr, Translation(0, 0, 100));
    }
    void TearDown() override { GetRenderDevice()->SetDevice(nullptr); }

    // Loads m_File into a new scene and activates its camera.
    Scene& Load()
    {
        m_Folder.Write("Geometry.SSS", m_File);
        m_pScene = std::make_unique<Scene>(m_Device.Get());
        EXPECT_TRUE(m_pScene->LoadSceneFile("Geometry.SSS", nullptr));
        // Activating makes this the camera that rendering and the glow GetScreenRect use.
        if (m_pScene->GetCurrentCamera())
            m_pScene->GetCurrentCamera()->Activate();
        return *m_pScene;
    }

    D3DCOLOR RenderCentre()
    {
        // The colour is cleared to black and the depth to 1, so only this frame's drawing shows.
        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        m_Device->BeginScene();
        m_pScene->Render();
        // Debug drawings queued during the scene render are drawn and then cleared, so none carry
        // over into the next frame.
        GetDebugInfo()->Render();
        GetDebugInfo()->Clear();
        m_Device->EndScene();
        // The back buffer is 256 pixels wide and high, so (128, 128) is its centre.
        return ReadBackBufferPixel(m_Device.Get(), 128, 128);
    }

    // Counts the pixels whose RGB bits are all set, ignoring alpha.
    int CountWhitePixels()
    {
        int count = 0;
        IDirect3DSurface9* pBackBuffer = nullptr;
        IDirect3DSurface9* pCopy = nullptr;
        D3DSURFACE_DESC desc;
        D3DLOCKED_RECT locked;
        // A render target cannot be locked directly, so it is copied into a system-memory surface
        // first. The chain stops at the first failure; the count then stays 0, and only the
        // surfaces that were obtained are released.
        if (SUCCEEDED(m_Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBackBuffer)) &&
            SUCCEEDED(pBackBuffer->GetDesc(&desc)) &&
            SUCCEEDED(m_Device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                            &pCopy, nullptr)) &&
            SUCCEEDED(m_Device->GetRenderTargetData(pBackBuffer, pCopy)) &&
            SUCCEEDED(pCopy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        {
            for (UINT y = 0; y < desc.Height; ++y)
            {
                // Rows are stepped by Pitch, which can be larger than the width times 4. Each
                // pixel is read as a 32-bit DWORD.
                const DWORD* pRow =
                    reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch);
                for (UINT x = 0; x < desc.Width; ++x)
                    count += (pRow[x] & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
            }
            pCopy->UnlockRect();
        }
        if (pCopy)
            pCopy->Release();
        if (pBackBuffer)
            pBackBuffer->Release();
        return count;
    }

    D3DTestDevice m_Device;
    TestSceneFolder m_Folder;
    ScenePack::Scene m_File;
    std::unique_ptr<Scene> m_pScene;
};

void ExpectColourNear(D3DCOLOR actual, D3DCOLOR expected)
{
    // Only the blue, green and red bytes are compared, each within 8, so small rounding from
    // filtering or lighting still passes.
    for (int shift = 0; shift < 24; shift += 8)
        EXPECT_NEAR(static_cast<int>((actual >> shift) & 0xFF), static_cast<int>((expected >> shift) & 0xFF), 8)
            << std::hex << actual << " vs " << expected;
}
}

TEST_F(GeomObjectTest, ALitTexturedObjectInFrontOfTheCameraIsDrawn)
{
    // The quad at z 0 spans plus or minus 50, so it covers the centre pixel for the camera at z
    // 100.
    AddQuadMesh(AddGeomObject(m_File, "Floor", nullptr, Translation(0, 0, 0)), -50, -50, 50, 50, 0, "Lit");
    AddLight(m_File, "Sun", nullptr, Translation(0, 0, 50), ScenePack::Light::DIRECTIONAL);
    Scene& scene = Load();
    ASSERT_NE(scene.GetGeomObject("Floor"), nullptr);

    // Full directional light leaves the texture colour unchanged.
    ExpectColourNear(RenderCentre(), 0x4080C0);
    // Without the light only the (black) ambient remains.
    scene.DisableAllLights();
    ExpectColourNear(RenderCentre(), 0x000000);
    scene.EnableAllLights();
    // A hidden object draws nothing.
    scene.GetGeomObject("Floor")->SetVisible(false, false);
    ExpectColourNear(RenderCentre(), 0x000000);
}

TEST_F(GeomObjectTest, LoadingBuildsMeshesPartsBoxesAndTheSceneLists)
{
    // Rock names Pivot as its parent before Pivot is added, and loading still links the two.
    ScenePack::MeshFrame* pFrame = AddGeomObject(m_File, "Rock", "Pivot", Translation(10, 0, 0));
    AddBoxMesh(pFrame, D3DXVECTOR3(-1, -2, -3), D3DXVECTOR3(1, 2, 3), "Lit");
    // The material "Missing" is not in the file, yet loading still builds the mesh, so the rock
    // has two meshes.
    AddBoxMesh(pFrame, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(4, 1, 1), "Missing");
    AddGeomObject(m_File, "Pivot", nullptr, Translation(0, 5, 0));
    ScenePack::MeshFrame* pWall = AddGeomObject(m_File, "WallOccluder", nullptr, Translation(0, 0, 0));
    AddQuadMesh(pWall, -1, -1, 1, 1, 0, "Lit");
    AddQuadMesh(pWall, -5, -5, 5, 5, 2, "Lit");
    ScenePack::Environment* pEnvironment = m_File.mutable_environment();
    SetColor(pEnvironment->mutable_ambient(), 0.5f, 0.5f, 0.5f);
    pEnvironment->add_ambientexcludedobject("Pivot");
    AddLight(m_File, "Omni01", nullptr, Translation(0, 0, 0))->add_excludedobject("Rock");
    Scene& scene = Load();

    GeomObject* pRock = scene.GetGeomObject("Rock");
    GeomObject* pPivot = scene.GetGeomObject("Pivot");
    ASSERT_TRUE(pRock && pPivot);
    EXPECT_EQ(pRock->GetParent(), pPivot);
    ASSERT_EQ(pRock->GetMeshCount(), 2u);
    EXPECT_EQ(pRock->GetMesh(1)->GetIndexInOwner(), 1u);
    EXPECT_EQ(pRock->GetMesh(0)->GetMaterial(), scene.GetMaterial("Lit"));
    // The two boxes give 16 vertices and 24 faces, which is 8 and 12 each.
    EXPECT_EQ(pRock->GetNumVertices(), 16u);
    EXPECT_EQ(pRock->GetNumFaces(), 24u);
    ExpectVector(pRock->GetLocalBoundingBoxMin(), -1, -2, -3);
    // The local box is the union of both boxes. The minimum of (-1,-2,-3) and (0,0,0) is
    // (-1,-2,-3), the maximum of (1,2,3) and (4,1,1) is (4,2,3), and the size is (5,4,6).
    ExpectVector(pRock->GetLocalBoundingBoxMax(), 4, 2, 3);
    ExpectVector(pRock->GetLocalSize(), 5, 4, 6);
    // The world box adds Rock's offset (10,0,0) and Pivot's (0,5,0): (-1+10, -2+5, -3) gives
    // (9,3,-3), and the maximum becomes (14,7,3).
    ExpectVector(pRock->GetBoundingBoxMin(false), 9, 3, -3);
    ExpectVector(pRock->GetBoundingBoxMax(false), 14, 7, 3);
    // A mesh-less object keeps the start values.
    ExpectVector(pPivot->GetBoundingBoxMin(false), kFloatMax, kFloatMax, kFloatMax);
    // When children are included, Pivot takes Rock's world box.
    ExpectVector(pPivot->GetBoundingBoxMin(true), 9, 3, -3);

    // One queue part per mesh; the occluder is listed, hidden, untested,
    // its quad the box of its first mesh.
    EXPECT_EQ(scene.GetRenderQueue().GetParts().size(), 4u);
    GeomObject* pOccluder = scene.GetGeomObject("WallOccluder");
    EXPECT_FALSE(pOccluder->IsVisible());
    EXPECT_FALSE(pOccluder->HasOcclusionTest());
    ASSERT_EQ(scene.GetOccluderManager().GetOccluders().size(), 1u);
    // Corners 0 and 2 are opposite corners of the first quad (plus or minus 1 at z 0). The larger
    // second quad does not shape the occluder.
    const D3DXVECTOR3* corners = scene.GetOccluderManager().GetOccluders()[0].corners;
    ExpectVector(corners[0], -1, -1, 0);
    ExpectVector(corners[2], 1, 1, 0);

    // The scene's ambient, except for the excluded object; the light's
    // excluded object knows it.
    EXPECT_TRUE(pRock->HasAmbient());
    // An ambient of 0.5 becomes 128 in each channel (127.5 rounded up).
    EXPECT_EQ(pRock->GetAmbient(), D3DCOLOR_ARGB(255, 128, 128, 128));
    EXPECT_FALSE(pPivot->HasAmbient());
    ASSERT_EQ(pRock->GetExcludedLights().size(), 1u);
    EXPECT_EQ(pRock->GetExcludedLights()[0], scene.GetLight("Omni01"));

    // Removing takes the parts out of the queue.
    scene.RemoveObject(pRock);
    EXPECT_EQ(scene.GetRenderQueue().GetParts().size(), 2u);
}

TEST_F(GeomObjectTest, QueriesFollowTheGeometryAndStopAtOtherKinds)
{
    // Two meshes on one ray, the farther first.
    ScenePack::MeshFrame* pFrame = AddGeomObject(m_File, "Layers", nullptr, Translation(0, 0, 0));
    // The quad at z -10 is farther from the camera at z 100, but it comes first in mesh order.
    AddQuadMesh(pFrame, -5, -5, 5, 5, -10, "Lit");
    AddQuadMesh(pFrame, -5, -5, 5, 5, 10, "Lit");
    AddLight(m_File, "Lamp", "Layers", Translation(0, 0, 0));
    AddBoxMesh(AddGeomObject(m_File, "Shade", "Lamp", Translation(0, 0, 0)), D3DXVECTOR3(0, 0, 0),
               D3DXVECTOR3(100, 100, 100), "Lit");
    AddBoxMesh(AddGeomObject(m_File, "Leaf", "Layers", Translation(0, 0, 0)), D3DXVECTOR3(-20, 0, 0),
               D3DXVECTOR3(0, 1, 1), "Lit");
    Scene& scene = Load();
    GeomObject* pLayers = scene.GetGeomObject("Layers");

    D3DXVECTOR3 hit;
    ASSERT_TRUE(pLayers->IntersectRay(&hit, D3DXVECTOR3(0, 0, 50), D3DXVECTOR3(0, 0, -1)));
    // The ray goes from z 50 towards -z and reports the quad at z 10, the hit nearest its origin.
    ExpectVector(hit, 0, 0, 10);
    // At x 50 the ray misses both quads. It does cross Shade's box, which spans 0 to 100 at z 50,
    // so the miss also shows that Shade does not count.
    EXPECT_FALSE(pLayers->IntersectRay(&hit, D3DXVECTOR3(50, 0, 50), D3DXVECTOR3(0, 0, -1)));

    // The light's subtree does not count; the geometry child does.
    ExpectVector(pLayers->GetBoundingBoxMin(true), -20, -5, -10);
    ExpectVector(pLayers->GetBoundingBoxMax(true), 5, 5, 10);

    // Hiding stops at the light too.
    pLayers->SetVisible(false, true);
    EXPECT_FALSE(scene.GetGeomObject("Leaf")->IsVisible());
    EXPECT_TRUE(scene.GetGeomObject("Shade")->IsVisible());
    pLayers->SetVisible(true, true);

    // Picking: the first mesh in mesh order that the pixel's ray hits, with
    // its distance from the eye.
    float distance = 0;
    // The distance is 110, from the eye at z 100 to the farther quad at z -10, because that quad
    // is first in mesh order. The nearer quad would give 90.
    ASSERT_TRUE(pLayers->PickAtScreenPoint(128, 128, &distance));
    EXPECT_NEAR(distance, 110.0f, 0.5f);
    // The ray through a corner pixel passes outside the quads, which span only plus or minus 5.
    EXPECT_FALSE(pLayers->PickAtScreenPoint(2, 2, &distance));

    // Transparency comes from the first mesh's material.
    EXPECT_FALSE(pLayers->HasTransparentMaterial());
    EXPECT_FALSE(scene.GetRoot()->HasTransparentMaterial());
}

TEST_F(GeomObjectTest, TheScreenRectangleCoversTheBoxInsideTheView)
{
    // Inside lies wholly in view. Across runs out to x 1000, past a side of the view. Behind spans
    // z 200 to 220, beyond the eye at z 100 on the side away from the origin.
    AddBoxMesh(AddGeomObject(m_File, "Inside", nullptr, Translation(0, 0, 0)), D3DXVECTOR3(-10, -10, -10),
               D3DXVECTOR3(10, 10, 10), "Lit");
    AddBoxMesh(AddGeomObject(m_File, "Across", nullptr, Translation(0, 0, 0)), D3DXVECTOR3(0, -10, -10),
               D3DXVECTOR3(1000, 10, 10), "Lit");
    AddBoxMesh(AddGeomObject(m_File, "Behind", nullptr, Translation(0, 0, 0)), D3DXVECTOR3(-10, -10, 200),
               D3DXVECTOR3(10, 10, 220), "Lit");
    Scene& scene = Load();
    Camera* pCamera = scene.GetCurrentCamera();

    // Inside: exactly the projected corners.
    float left, top, right, bottom;
    GeomObject* pInside = scene.GetGeomObject("Inside");
    pInside->GetScreenRect(pCamera, &left, &top, &right, &bottom);
    D3DXVECTOR3 low = pInside->GetBoundingBoxMin(false), high = pInside->GetBoundingBoxMax(false);
    float expectLeft = kFloatMax, expectRight = -kFloatMax, expectTop = kFloatMax, expectBottom = -kFloatMax;
    // The expected rectangle comes from projecting each box corner by view times projection,
    // dividing by w, and mapping -1..1 to 0..256 with y flipped.
    const D3DXMATRIX m = pCamera->GetViewMatrix() * pCamera->GetProjectionMatrix();
    for (int i = 0; i < 8; ++i)
    {
        // Bits 0, 1 and 2 of i pick the low or high value on x, y and z.
        const D3DXVECTOR3 corner(i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z);
        D3DXVECTOR4 clip;
        D3DXVec3Transform(&clip, &corner, &m);
        const float sx = (clip.x / clip.w * 0.5f + 0.5f) * 256, sy = (0.5f - clip.y / clip.w * 0.5f) * 256;
        expectLeft = std::min(expectLeft, sx);
        expectRight = std::max(expectRight, sx);
        expectTop = std::min(expectTop, sy);
        expectBottom = std::max(expectBottom, sy);
    }
    EXPECT_NEAR(left, expectLeft, 0.01f);
    EXPECT_NEAR(right, expectRight, 0.01f);
    EXPECT_NEAR(top, expectTop, 0.01f);
    EXPECT_NEAR(bottom, expectBottom, 0.01f);

    // Across a side: the crossing points are clamped to the viewport edge.
    scene.GetGeomObject("Across")->GetScreenRect(pCamera, &left, &top, &right, &bottom);
    EXPECT_LT(left, right);
    // The test accepts either edge.
    EXPECT_TRUE(std::fabs(right - 256) < 0.01f || std::fabs(left) < 0.01f) << left << " " << right;

    // Wholly behind the eye: the start values.
    scene.GetGeomObject("Behind")->GetScreenRect(pCamera, &left, &top, &right, &bottom);
    // No corner lies in front of the eye, so left and right keep their start values.
    EXPECT_EQ(left, kFloatMax);
    EXPECT_EQ(right, -kFloatMax);
}

TEST_F(GeomObjectTest, TheGlowPassDrawsAMeshWithAStandInMaterialAndGivesItsOwnBack)
{
    {
        // A camera that is gone leaves none to project through.
        Camera gone("Gone");
        gone.Activate();
    }
    GeomObject lone("Lone");
    float left, top, right, bottom;
    // Lone has no scene and no meshes, and the active camera was destroyed above, so the glow
    // rectangle cannot be found.
    EXPECT_FALSE(static_cast<IGlowObject&>(lone).GetScreenRect(&left, &top, &right, &bottom));

    AddTextureImage(m_File, "Red.tga", TestImages::Tga(4, 4, 0xFFFF0000));
    AddMaterial(m_File, "Red", "Red.tga");
    AddQuadMesh(AddGeomObject(m_File, "Floor", nullptr, Translation(0, 0, 0)), -50, -50, 50, 50, 0, "Lit");
    AddLight(m_File, "Sun", nullptr, Translation(0, 0, 50), ScenePack::Light::DIRECTIONAL);
    Scene& scene = Load();
    GeomObject* pFloor = scene.GetGeomObject("Floor");
    IGlowObject& glow = *pFloor;
    // The glow call uses the camera that Load activated, so it must match GetScreenRect through
    // the scene's current camera.
    ASSERT_TRUE(glow.GetScreenRect(&left, &top, &right, &bottom));
    float expected[4];
    pFloor->GetScreenRect(scene.GetCurrentCamera(), &expected[0], &expected[1], &expected[2], &expected[3]);
    EXPECT_EQ(left, expected[0]);
    EXPECT_EQ(bottom, expected[3]);
    ASSERT_EQ(glow.GetMeshCount(), 1u);
    EXPECT_FALSE(glow.IsMeshSkinned(0));

    Mesh* pMesh = pFloor->GetMesh(0);
    Material* pOwn = glow.GetMeshMaterial(0);
    // The mesh is marked transparent so the check after the swap can show that the flag is
    // restored.
    pMesh->SetTransparent(true);
    auto drawCentre = [&](Material* pMaterial) {
        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        m_Device->BeginScene();
        // RenderMesh draws mesh 0 with the given material, or with its own when given nullptr.
        glow.RenderMesh(m_Device.Get(), 0, pMaterial);
        m_Device->EndScene();
        return ReadBackBufferPixel(m_Device.Get(), 128, 128);
    };
    // A scene frame first sets up the camera and the light.
    ExpectColourNear(RenderCentre(), 0x4080C0);
    // Red under full light is drawn as pure red.
    ExpectColourNear(drawCentre(scene.GetMaterial("Red")), 0xFF0000);
    EXPECT_EQ(pMesh->GetMaterial(), pOwn);
    EXPECT_TRUE(pMesh->IsTransparent()) << "the mesh's own transparency comes back";
    ExpectColourNear(drawCentre(nullptr), 0x4080C0);
}

TEST_F(GeomObjectTest, HiddenObjectsStillDrawTheirDebugGeometry)
{
    AddQuadMesh(AddGeomObject(m_File, "Marker", nullptr, Translation(0, 0, 0)), -20, -20, 20, 20, 0, "Lit");
    AddLight(m_File, "Sun", nullptr, Translation(0, 0, 50), ScenePack::Light::DIRECTIONAL);
    Scene& scene = Load();
    GeomObject* pMarker = scene.GetGeomObject("Marker");
    pMarker->SetVisible(false, false);
    // DEBUG_BOX draws the box's edges in white even though the object is hidden.
    pMarker->SetDebugFlags(GeomObject::DEBUG_BOX);
    // The box's white edges, not the blue quad.
    ExpectColourNear(RenderCentre(), 0x000000);
    EXPECT_GT(CountWhitePixels(), 0);
    // No object is left marked as rendering once the frame is over.
    EXPECT_EQ(GeomObject::GetRenderingObject(), nullptr);
    pMarker->HideAllDebug();
    RenderCentre();
    EXPECT_EQ(CountWhitePixels(), 0);
    pMarker->ShowAllDebug();
    // ShowAllDebug sets all six flag bits.
    EXPECT_EQ(pMarker->GetDebugFlags(), 0x3fu);
}

TEST_F(GeomObjectTest, ClonesShareOrOwnBuffersAndReuseClonedMaterials)
{
    AddQuadMesh(AddGeomObject(m_File, "Fish", nullptr, Translation(0, 0, 0)), -1, -1, 1, 1, 0, "Lit");
    AddQuadMesh(AddGeomObject(m_File, "Fin", "Fish", Translation(0, 0, 0)), -1, -1, 1, 1, 0, "Lit");
    Scene& scene = Load();
    GeomObject* pFish = scene.GetGeomObject("Fish");

    GeomObject* pShared = pFish->Clone("_a", &scene, nullptr, true, false, true, true);
    GeomObject* pOwn = pFish->Clone("_b", &scene, nullptr, false, true, true, false);
    pFish->Clone("_c", &scene, nullptr, true, false, true, false);
    GeomObject* pSecond = pFish->Clone("_c", &scene, nullptr, true, false, false, false);
    // A clone is registered under the source's name plus the postfix. The child Fin is cloned with
    // the same postfix and hangs under the clone.
    ASSERT_EQ(scene.GetGeomObject("Fish_a"), pShared);
    ASSERT_NE(scene.GetGeomObject("Fin_a"), nullptr);
    EXPECT_EQ(scene.GetGeomObject("Fin_a")->GetParent(), pShared);
    EXPECT_EQ(pShared->GetParent(), pFish->GetParent());

    EXPECT_EQ(pShared->GetMesh(0)->GetVertexBuffer(), pFish->GetMesh(0)->GetVertexBuffer());
    EXPECT_NE(pOwn->GetMesh(0)->GetVertexBuffer(), pFish->GetMesh(0)->GetVertexBuffer());
    // The vertex buffer is shared, but the clone owns its mesh.
    EXPECT_EQ(pShared->GetMesh(0)->GetOwner(), static_cast<ISceneNode*>(pShared));

    Material* pCloned = scene.GetMaterial("Lit_a");
    ASSERT_NE(pCloned, nullptr);
    EXPECT_EQ(pShared->GetMesh(0)->GetMaterial(), pCloned);
    // Both clones under "_a" use the same "Lit_a", so one material is cloned per source material
    // and postfix, not per mesh.
    EXPECT_EQ(scene.GetGeomObject("Fin_a")->GetMesh(0)->GetMaterial(), pCloned);
    // The "_b" clone has its own buffers but keeps the original material.
    EXPECT_EQ(pOwn->GetMesh(0)->GetMaterial(), scene.GetMaterial("Lit"));
    // The second clone of one postfix takes the material the first made.
    EXPECT_EQ(pSecond->GetMesh(0)->GetMaterial(), scene.GetMaterial("Lit_c"));
    // Not registered: the copy hangs under the source's parent until freed.
    pSecond->GetParent()->DetachChild(pSecond);
    // The clone is detached first, so its parent no longer lists an object that has been deleted.
    delete pSecond;
}
