/*
 * Draws meshes through material effects stored in the fixture's storage and checks the resulting
 * pixels, device states and stream bindings. It then covers bone rows, frustum and occluder
 * culling, debug vector lines and the per-pass dump. SetUp sets identity world, view and
 * projection transforms so that vertex positions are clip-space positions, and registers the
 * fixture's two-sided material as Flat. Draw clears the target to 0, renders one mesh inside a
 * scene and reads back one pixel, so 0 means nothing was drawn there.
 */
#include "Graphics/Mesh.h"

#include "EffectStorageFixture.h"
#include "Effects/Technique.h"
#include "EffectDocuments.h"
#include "FakeScene.h"
#include "Graphics/IOccluderManager.h"
#include "Graphics/Material.h"
#include "MeshMessages.h"
#include "Render/GeometryHelpers.h"
#include "Storage/MainStorage.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/PixelReadback.h"
#include "TestSupport/TempFolder.h"

#include <cstring>
#include <fstream>
#include <memory>

namespace
{
constexpr D3DCOLOR kGreen = 0x0000FF00;

// Fixed-function output of the vertex colour, with no lighting and no depth.
const char* const kFlatPass = R"~(<Pass>
  <RenderState State="Lighting" Value="False"/><RenderState State="ZEnable" Value="False"/>
  <Stage><TextureStageState State="ColorOp" Value="SelectArg1"/>
    <TextureStageState State="ColorArg1" Value="Diffuse"/></Stage></Pass>)~";

// A vertex shader pass that reads tangents from stream 1 and bone rows.
const char* const kTangentPass = R"~(<Pass>
  <VertexShaderConstant Type="Float4Array" ArraySize="15" Value="Variable:BoneMatrices"/>
  <VertexShader><Declaration>
  <Stream><Register Number="0" Type="Float3" Semantics="Position"/></Stream>
  <Stream><Register Number="1" Type="Float4" Semantics="Tangent"/></Stream></Declaration>
  <Code><![CDATA[vs_2_0
dcl_position v0
m4x4 oPos, v0, c0
]]></Code></VertexShader></Pass>)~";

// The layout matches D3DFVF_XYZ | D3DFVF_DIFFUSE: three floats followed by a packed colour, 16
// bytes per vertex.
struct ColouredVertex
{
    float position[3];
    D3DCOLOR colour;
};

// The left half of the screen in clip space, as two triangles.
const std::vector<ColouredVertex> kLeftHalf = {
    {{-1, -1, 0.5f}, 0xFF00FF00}, {{0, -1, 0.5f}, 0xFF00FF00}, {{0, 1, 0.5f}, 0xFF00FF00}, {{-1, 1, 0.5f}, 0xFF00FF00}};
// Both triangles wind the same way, so one cull mode either culls or keeps the whole quad.
const std::vector<uint16_t> kQuad = {0, 1, 2, 0, 2, 3};

// Each inner list holds the planes of one occluder; the count and the plane pointers come straight
// from m_Planes, which the tests fill directly.
class FakeOccluders : public IOccluderManager
{
public:
    size_t GetActiveOccluderCount() const override { return m_Planes.size(); }
    const D3DXPLANE* GetActiveOccluderPlanes(size_t index) const override { return m_Planes[index].data(); }

    std::vector<std::vector<D3DXPLANE>> m_Planes;
};

class MeshRenderTest : public EffectStorageFixture
{
protected:
    void SetUp() override
    {
        EffectStorageFixture::SetUp();
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        for (D3DTRANSFORMSTATETYPE type : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
            GetRenderDevice()->SetTransform(type, &identity);
        m_Scene.m_Materials["Flat"] = &m_Flat;
        m_Flat.SetMapPresent(MAP_DIFFUSE, true);
        m_Flat.SetTwoSided(true);
    }

    D3DCOLOR Draw(Mesh& mesh, UINT x, UINT y)
    {
        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        m_Device->BeginScene();
        mesh.Render(m_Device.Get());
        m_Device->EndScene();
        return ReadBackBufferPixel(m_Device.Get(), x, y);
    }

    // GetStreamSource adds a reference to the buffer it returns, and that buffer goes through
    // Unref before the pointer is compared. When nothing is bound, the result is null.
    IDirect3DVertexBuffer9* BoundStream(UINT stream, UINT* pStride)
    {
        IDirect3DVertexBuffer9* pBuffer = nullptr;
        UINT offset = 0;
        m_Device->GetStreamSource(stream, &pBuffer, &offset, pStride);
        return Unref(pBuffer);
    }

    FakeScene m_Scene{m_Device.Get()};
    FakeNode m_Owner{"Velunar"};
    Material m_Flat;
};

TEST_F(MeshRenderTest, MeshDrawsThroughItsMaterialAndRestoresTheStates)
{
    m_Storage.Add("Flat.xml",
                  Document("BasicDiffuse", {"Diffuse"}, std::string("<Technique>") + kFlatPass + "</Technique>"));
    // The BasicDiffuse pass turns lighting and depth off and outputs the vertex colour. The
    // caller's clockwise cull mode must survive the draw, both in the render device and in
    // RenderState.
    Mesh mesh(MeshMessage(D3DFVF_XYZ | D3DFVF_DIFFUSE, kLeftHalf, kQuad, "Flat"), &m_Scene, &m_Owner, 0, true);
    RenderDevice* rd = GetRenderDevice();
    rd->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);

    // The pixel at (64, 128) lies under the left-half quad and (192, 128) does not.
    EXPECT_EQ(kGreen, Draw(mesh, 64, 128));
    EXPECT_EQ(0u, Draw(mesh, 192, 128));
    EXPECT_EQ(static_cast<DWORD>(D3DCULL_CW), rd->GetRenderState(D3DRS_CULLMODE));
    EXPECT_EQ(static_cast<DWORD>(D3DCULL_CW), RenderState(D3DRS_CULLMODE));

    // The cull-mode override beats the two-sided material: one winding is
    // culled, the other drawn.
    mesh.SetCullModeOverride(D3DCULL_CW);
    // Exactly one of the two draws must light the pixel: their OR is green and their AND is 0,
    // whichever winding the quad has.
    const D3DCOLOR cw = Draw(mesh, 64, 128);
    mesh.SetCullModeOverride(D3DCULL_CCW);
    const D3DCOLOR ccw = Draw(mesh, 64, 128);
    EXPECT_EQ(kGreen, cw | ccw);
    EXPECT_EQ(0u, cw & ccw);
}

TEST_F(MeshRenderTest, MeshWithoutItsMaterialDrawsWithTheCallersStates)
{
    // With the material off, the caller's states decide the output. The mesh still sets the device
    // FVF from its message's vertex format.
    Mesh mesh(MeshMessage(D3DFVF_XYZ | D3DFVF_DIFFUSE, kLeftHalf, kQuad, "Flat"), &m_Scene, &m_Owner, 0, false);
    mesh.SetUseMaterial(false);
    RenderDevice* rd = GetRenderDevice();
    rd->SetRenderState(D3DRS_LIGHTING, FALSE);
    rd->SetRenderState(D3DRS_ZENABLE, FALSE);
    rd->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    rd->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    rd->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    EXPECT_EQ(kGreen, Draw(mesh, 64, 128));
    EXPECT_EQ(static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_DIFFUSE), [&] {
        DWORD fvf = 0;
        m_Device->GetFVF(&fvf);
        return fvf;
    }());
}

TEST_F(MeshRenderTest, TangentAndBoneStreamsTakeTheNextFreeStreams)
{
    // Only the first vertex blends, using bones 1 and 4 with weights 0.7, 0.2 and 0.1 and with 255
    // in its last two slots. Only two bones are listed, so index 4 is out of range and gets
    // logged.
    const std::vector<SkinVertex> skin = {{{-1, -1, 0.5f}, {0.7f, 0.2f, 0.1f}, {1, 4, 255, 255}, {0, 0, 1}, {0, 0}},
                                          {{0, -1, 0.5f}, {1, 0, 0}, {0, 255, 255, 255}, {0, 0, 1}, {1, 0}},
                                          {{0, 1, 0.5f}, {1, 0, 0}, {0, 255, 255, 255}, {0, 0, 1}, {1, 1}}};
    ScenePack::Mesh message = MeshMessage(kSkinFvf, skin, {0, 1, 2}, "Flat");
    for (const char* name : {"Jaw", "Fin"})
    {
        // Bone i gets index i, so Jaw is 0 and Fin is 1.
        ScenePack::Bone* pBone = message.add_bone();
        pBone->set_name(name);
        pBone->set_index(message.bone_size() - 1);
    }
    FakeNode jaw("Jaw");
    // Undoing the bind pose (1, 2, 3) and applying the world (1, 2, 8) leaves a net move of (0, 0,
    // 5), which shows up as the w of rows[2].
    D3DXMatrixTranslation(&jaw.m_BindPose, 1, 2, 3);
    D3DXMatrixTranslation(&jaw.m_World, 1, 2, 8);
    m_Scene.m_Nodes["Jaw"] = &jaw;

    m_Storage.Add("Tangent.xml", Document("BasicDiffuseTangent", {"Diffuse"},
                                          std::string("<Technique>") + kTangentPass + "</Technique>"));
    m_Storage.Add("Flat.xml",
                  Document("BasicDiffuseFlat", {"Diffuse"}, std::string("<Technique>") + kFlatPass + "</Technique>"));
    // Each round registers its own local material as Flat, so the mesh built in that round picks
    // up that round's effect.
    for (bool bTangents : {true, false})
    {
        Material material;
        material.SetMapPresent(MAP_DIFFUSE, true);
        material.SetEffectNamePattern(bTangents ? "BasicDiffuseTangent" : "BasicDiffuseFlat");
        m_Scene.m_Materials["Flat"] = &material;
        LogCapture log;
        Mesh mesh(message, &m_Scene, &m_Owner, 0, false);
        EXPECT_TRUE(log.Contains("ERROR: Object Velunar[0] vertices use bone index 4 beyond its 2 bones\n"))
            << log.Text();
        mesh.SetSkinned(true);
        EXPECT_FALSE(mesh.IsCullingEnabled());
        Draw(mesh, 0, 0);

        UINT stride = 0;
        // The bone info stream takes stream 1 when there is no tangent stream, and stream 2 when
        // tangents hold stream 1. Its 16-byte stride is three weight floats plus four index bytes.
        const UINT boneStream = bTangents ? 2 : 1;
        ASSERT_TRUE(mesh.GetBoneInfoBuffer());
        EXPECT_EQ(mesh.GetBoneInfoBuffer()->GetBuffer(), BoundStream(boneStream, &stride)) << bTangents;
        EXPECT_EQ(16u, stride);
        if (bTangents)
        {
            ASSERT_TRUE(mesh.GetTangentStream(false)) << bTangents;
            EXPECT_EQ(mesh.GetTangentStream(false)->GetBuffer(), BoundStream(1, &stride));
            EXPECT_EQ(32u, stride);
        }
        else
        {
            EXPECT_FALSE(mesh.GetTangentStream(false));
        }
        // Jaw: its bind pose undone, its world applied; Fin resolves to no
        // node and bone 4, used by a vertex, is beyond the list: both keep
        // the identity.
        const std::vector<D3DXVECTOR4>& rows = mesh.GetBoneRows();
        // Rows come three per bone, each holding one axis with the translation in w. Bone 0 takes
        // rows 0 to 2, Fin rows 3 to 5 and bone 4 rows 12 to 14.
        ASSERT_EQ(15u, rows.size());
        EXPECT_EQ(D3DXVECTOR4(0, 1, 0, 0), rows[13]);
        EXPECT_EQ(D3DXVECTOR4(1, 0, 0, 0), rows[0]);
        EXPECT_EQ(D3DXVECTOR4(0, 0, 1, 5), rows[2]);
        EXPECT_EQ(D3DXVECTOR4(0, 0, 1, 0), rows[5]);
        EXPECT_TRUE(log.Contains("ERROR: Object Velunar[0] bone Fin names no object\n")) << log.Text();
        // The effect variable points at the mesh's own row storage. With the tangent pass the rows
        // start at register c0, so c2 holds rows[2].
        std::shared_ptr<EffectVariable> pVariable = material.GetTechnique()->GetVariable("BoneMatrices");
        EXPECT_EQ(rows.data(), pVariable->GetVectorArray());
        if (bTangents)
        {
            EXPECT_EQ(15u, pVariable->GetVectorArrayCount());
            EXPECT_EQ(rows[2], VertexConstant(2));
        }

        // The stream's first vertex: weights with the unused ones zeroed,
        // bone indices with 255 as 0.
        const uint8_t* pInfo = mesh.GetBoneInfoBuffer()->GetData();
        // The 0.1 weight sits in the slot whose bone index is 255, so it is zeroed.
        const float weights[3] = {0.7f, 0.2f, 0};
        const uint8_t bones[4] = {1, 4, 0, 0};
        EXPECT_EQ(0, memcmp(weights, pInfo, 12));
        EXPECT_EQ(0, memcmp(bones, pInfo + 12, 4));
    }
}

TEST_F(MeshRenderTest, MaterialWithoutTangentsLeavesTheVerticesAlone)
{
    m_Storage.Add("Flat.xml",
                  Document("BasicDiffuse", {"Diffuse"}, std::string("<Technique>") + kFlatPass + "</Technique>"));
    // The BasicDiffuse pass reads no tangents, so EnsureTangents adds no tangent stream and keeps
    // the vertex count.
    Mesh mesh(MeshMessage(D3DFVF_XYZ | D3DFVF_DIFFUSE, kLeftHalf, kQuad, "Flat"), &m_Scene, &m_Owner, 0, false);
    mesh.EnsureTangents();
    Draw(mesh, 0, 0);
    EXPECT_FALSE(mesh.GetTangentStream(false));
    EXPECT_EQ(kLeftHalf.size(), mesh.GetVertexCount());
    UINT stride = 7;
    EXPECT_EQ(nullptr, BoundStream(1, &stride));
}

TEST_F(MeshRenderTest, FrustumTestNeedsACornerStrictlyInsideEveryPlane)
{
    // A box from (0, 0, 0) to (1, 1, 1) in object space.
    const std::vector<ColouredVertex> box = {{{0, 0, 0}, 0}, {{1, 1, 1}, 0}, {{0, 1, 0}, 0}};
    Mesh mesh(MeshMessage(D3DFVF_XYZ | D3DFVF_DIFFUSE, box, {0, 1, 2}), &m_Scene, &m_Owner, 0, false);
    D3DXPLANE planes[FRUSTUM_PLANES];
    const struct
    {
        D3DXPLANE plane;
        bool bVisible;
    } cases[] = {
        {D3DXPLANE(0, 0, 0, 1), true},
        {D3DXPLANE(1, 0, 0, -0.5f), true}, // x > 0.5: the far corners are inside
        {D3DXPLANE(-1, 0, 0, 0), false},   // x < 0: the box touches it from behind
        {D3DXPLANE(1, 0, 0, -2), false},   // x > 2
    };
    // All planes except the near one are (0, 0, 0, 1), which every point passes. A corner is
    // inside only when a x + b y + c z + d is above 0, so in the x < 0 case the x = 0 corners give
    // exactly 0 and fail.
    for (const auto& c : cases)
    {
        for (D3DXPLANE& plane : planes)
            plane = D3DXPLANE(0, 0, 0, 1);
        planes[FRUSTUM_NEAR] = c.plane;
        PublishFrustumPlanes(planes);
        EXPECT_EQ(c.bVisible, mesh.IsInFrustum(true)) << c.plane.a << " " << c.plane.d;
        EXPECT_EQ(c.bVisible, mesh.IsInFrustum(false));
    }
    // Moving the owner alone does not recompute: the planes and the render
    // device's world transform are the same.
    D3DXMatrixTranslation(&m_Owner.m_World, 5, 0, 0);
    // The last published planes, x > 2, are still in place.
    EXPECT_FALSE(mesh.IsInFrustum(true));
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 5, 0, 0);
    GetRenderDevice()->SetTransform(D3DTS_WORLD, &world);
    // The device's world transform moves the box to x in [5, 6], which lies inside x > 2.
    EXPECT_TRUE(mesh.IsInFrustum(true));
}

TEST_F(MeshRenderTest, OccluderHidesTheBoxOnlyWhenAllCornersLieBehindAllItsPlanes)
{
    const std::vector<ColouredVertex> box = {{{0, 0, 0}, 0}, {{1, 1, 1}, 0}, {{0, 1, 0}, 0}};
    Mesh mesh(MeshMessage(D3DFVF_XYZ | D3DFVF_DIFFUSE, box, {0, 1, 2}), &m_Scene, &m_Owner, 0, false);
    FakeOccluders occluders;
    mesh.SetOccluderManager(&occluders);
    // Five planes holding x, y, z within [-10, 10] (positive outside).
    const std::vector<D3DXPLANE> around = {D3DXPLANE(1, 0, 0, -10), D3DXPLANE(-1, 0, 0, -10), D3DXPLANE(0, 1, 0, -10),
                                           D3DXPLANE(0, -1, 0, -10), D3DXPLANE(0, 0, 1, -10)};
    // The first occluder replaces the +x plane with x itself; the box's corners give 0 or 1 on it,
    // so that occluder never hides the box. The second occluder's five planes enclose the box, and
    // it does hide it.
    occluders.m_Planes = {{D3DXPLANE(1, 0, 0, 0), around[1], around[2], around[3], around[4]}, around};
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    m_Device->SetTransform(D3DTS_WORLD, &world);

    mesh.TestOccluders(m_Device.Get());
    EXPECT_TRUE(mesh.IsOccluded());

    // Clearing the owner's flag leaves the mesh not occluded. The flag is set again so that the
    // last case runs the planes.
    m_Owner.m_bOcclusionTested = false;
    mesh.TestOccluders(m_Device.Get());
    EXPECT_FALSE(mesh.IsOccluded());
    m_Owner.m_bOcclusionTested = true;

    // Moved by the device's world transform beyond the second occluder.
    D3DXMatrixTranslation(&world, 0, 0, 9.5f);
    m_Device->SetTransform(D3DTS_WORLD, &world);
    mesh.TestOccluders(m_Device.Get());
    EXPECT_FALSE(mesh.IsOccluded());
}

TEST_F(MeshRenderTest, DebugNormalsDrawTheWireframeAndOneLinePerVectorInWorldSpace)
{
    m_Storage.Add("Flat.xml",
                  Document("BasicDiffuse", {"Diffuse"}, std::string("<Technique>") + kTangentPass + "</Technique>"));
    const std::vector<PlainVertex> triangle = {
        {{0, 0, 0}, {0, 0, 1}, {0, 0}}, {{1, 0, 0}, {0, 0, 1}, {1, 0}}, {{0, 1, 0}, {0, 0, 1}, {0, 1}}};
    Mesh mesh(MeshMessage(kPlainFvf, triangle, {0, 1, 2}, "Flat"), &m_Scene, &m_Owner, 0, false);
    // Vertex 1 at (1, 0, 0) starts its line at (2, 0, 5). Its normal becomes (0, 0, 0.5) and is
    // not renormalised, so at length 0.5 the line ends 0.25 higher.
    D3DXMatrixScaling(&m_Owner.m_World, 2, 2, 2);
    m_Owner.m_World._43 = 5;
    Mesh::SetDebugVectorsLength(0.5f);
    struct Line
    {
        D3DXVECTOR3 from, to;
        D3DXCOLOR colour;
    };
    std::vector<Line> lines;
    auto collect = [&](const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXCOLOR& colour) {
        lines.push_back({from, to, colour});
    };

    m_Device->BeginScene();
    mesh.DrawDebugNormals(m_Device.Get(), collect);
    // Before tangents exist there is one red normal line per vertex, and the fill mode is back to
    // solid after the wireframe.
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(D3DXVECTOR3(2, 0, 5), lines[1].from);
    // The normal goes through the inverse transpose: scaled by 1/2.
    EXPECT_EQ(D3DXVECTOR3(2, 0, 5.25f), lines[1].to);
    EXPECT_EQ(D3DXCOLOR(1, 0, 0, 1), lines[1].colour);
    EXPECT_EQ(static_cast<DWORD>(D3DFILL_SOLID), RenderState(D3DRS_FILLMODE));

    // After EnsureTangents the lines come three per vertex, red, green and blue in turn, and the
    // expected count uses the vertex count read afterwards.
    mesh.EnsureTangents();
    lines.clear();
    mesh.DrawDebugNormals(m_Device.Get(), collect);
    m_Device->EndScene();
    ASSERT_EQ(3u * mesh.GetVertexCount(), lines.size());
    EXPECT_EQ(D3DXCOLOR(0, 1, 0, 1), lines[1].colour);
    EXPECT_EQ(D3DXCOLOR(0, 0, 1, 1), lines[2].colour);
    // This is a static setting, so it is put back to 0.01 for the tests that follow.
    Mesh::SetDebugVectorsLength(0.01f);
}

TEST_F(MeshRenderTest, DumpWritesTheDeviceStateAndTheMeshInformationPerPass)
{
    // The technique is named Plain and holds two flat passes, so the dump writes one folder per
    // pass.
    m_Storage.Add("Flat.xml",
                  Document("BasicDiffuse", {"Diffuse"},
                           std::string("<Technique><Name>Plain</Name>") + kFlatPass + kFlatPass + "</Technique>"));
    CTempFolder folder;
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    // The dump writes relative to the working directory, so the test moves into a temporary folder
    // and moves back after the draw.
    SetCurrentDirectoryA(folder.Path().c_str());
    FakeNode owner("Sea/../Rock");
    // With mesh index 1 and owner Sea/../Rock, each slash becomes an underscore in the folder
    // names, and the index appears as two digits: Mesh01, then Pass00 and Pass01.
    Mesh mesh(MeshMessage(D3DFVF_XYZ | D3DFVF_DIFFUSE, kLeftHalf, kQuad, "Flat"), &m_Scene, &owner, 1, false);
    mesh.SetDump(true);
    LogCapture log;
    Draw(mesh, 0, 0);
    SetCurrentDirectoryA(previous);

    EXPECT_TRUE(log.Contains("Out render information 1 mesh of Sea/../Rock object\n")) << log.Text();
    for (const char* pass : {"Sea_.._Rock_Mesh01_Pass00", "Sea_.._Rock_Mesh01_Pass01"})
    {
        std::ifstream info(folder.PathOf(std::string(pass) + "\\MeshInfo.txt"));
        std::string line;
        std::getline(info, line);
        EXPECT_EQ("Effect: BasicDiffuse; Technique: Plain [2]", line) << pass;
    }
}
}
