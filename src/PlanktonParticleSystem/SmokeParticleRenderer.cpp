/*
 * Turns the registered particle pointers into one indexed triangle-list draw of textured quads per
 * frame. Render calls RestoreDeviceObjects. That call creates the pool buffers and the index
 * pattern when a buffer is missing, tries the vertex shader once, and refills the vertex buffer
 * from the list. The number of quads written becomes m_nDrawCount, which sizes the draw. Corner
 * offsets come from FastSin and FastCos, lookups in tables built on first use. m_pDevice is set
 * only in CreateBuffers, so Render relies on that step having run first.
 */
#include "PlanktonParticleSystem/SmokeParticleRenderer.h"

#include "PlanktonParticleSystem/Particle.h"
#include "Platform/LogFile.h"
#include "Render/D3DErrorName.h"
#include "Render/RenderDevice.h"
#include "Storage/MainStorage.h"

#include <d3dx9.h>

#include <cmath>
#include <vector>

namespace
{
// Position (12 bytes), diffuse (4) and two 2-float texture sets (16) add up to the 32-byte vertex;
// the pool buffers take this FVF, while drawing binds kDeclaration.
constexpr DWORD kParticleFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;
constexpr const char* kShaderFile = "particle.vsh";
constexpr const char* kBufferTag = "Particles";
// 6280 steps of 0.001 cover angles from 0 up to just under 2π (6.28).
constexpr int kTableSize = 6280;
constexpr float kQuarterTurn = 1.5707964f;

// Offsets are the corner's displacement from the particle centre and go out as the first texture
// coordinate set; U and V go out as the second.
struct TParticleVertex
{
    D3DXVECTOR3 Position;
    D3DCOLOR Color;
    float OffsetX, OffsetY;
    float U, V;
};
static_assert(sizeof(TParticleVertex) == 32, "the declaration and the shader expect 32-byte vertices");

// Byte offsets must match TParticleVertex: 0 position, 12 colour, 16 offsets, 24 UV.
const D3DVERTEXELEMENT9 kDeclaration[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                                          {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                                          {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
                                          D3DDECL_END()};

// Corner k runs (0,0), (1,0), (1,1), (0,1), going round the same way as the angle that advances a
// quarter turn per corner.
const float kCornerU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
const float kCornerV[4] = {0.0f, 0.0f, 1.0f, 1.0f};

struct CTrigTables
{
    CTrigTables()
    {
        // x is summed in float, so entry i is close to, but not exactly, sin(0.001·i), and the
        // rounding grows slowly along the table.
        float x = 0.0f;
        for (int i = 0; i < kTableSize; ++i)
        {
            Sin[i] = static_cast<float>(std::sin(static_cast<double>(x)));
            Cos[i] = static_cast<float>(std::cos(static_cast<double>(x)));
            x += 0.001f;
        }
    }
    float Sin[kTableSize];
    float Cos[kTableSize];
};

const CTrigTables& GetTrigTables()
{
    // Built once, on the first FastSin or FastCos call.
    static const CTrigTables tables;
    return tables;
}

// Truncates toward zero, then wraps into the table: a = 1.0 gives 999, a = 7.0 gives 6993 % 6280 =
// 713, a = -0.5 gives -499 + 6280 = 5781.
int TableIndex(float a)
{
    // 999, not 1000: the tables turn slightly slower than the angle.
    int i = static_cast<int>(999.0f * a) % kTableSize;
    return i < 0 ? i + kTableSize : i;
}

void Transpose(const D3DMATRIX* pMatrix, D3DXMATRIX& out)
{
    // After the transpose each row holds a column of the source matrix.
    D3DXMatrixTranspose(&out, reinterpret_cast<const D3DXMATRIX*>(pMatrix));
}
}

float FastSin(float a)
{
    return GetTrigTables().Sin[TableIndex(a)];
}

float FastCos(float a)
{
    return GetTrigTables().Cos[TableIndex(a)];
}

// The render device is fetched once here; the D3D device is fetched later, in CreateBuffers.
CSmokeParticleRenderer::CSmokeParticleRenderer() : m_pRenderDevice(GetRenderDevice())
{
}

// The shader and the declaration are the only COM references released here; the buffers go with
// their shared pointers and the texture is not owned.
CSmokeParticleRenderer::~CSmokeParticleRenderer()
{
    if (m_pVertexDeclaration)
        m_pVertexDeclaration->Release();
    if (m_pVertexShader)
        m_pVertexShader->Release();
}

void CSmokeParticleRenderer::SetCamera(Camera* pCamera)
{
    m_pCamera = pCamera;
    SetParticleCamera(pCamera);
}

void CSmokeParticleRenderer::AddParticle(TParticle* pParticle)
{
    m_Particles.push_back(pParticle);
}

void CSmokeParticleRenderer::DropDeadParticles()
{
    // Only the pointers leave the list; the particles themselves belong to their owner.
    m_Particles.remove_if([](const TParticle* pParticle) { return pParticle->m_bDead; });
}

bool CSmokeParticleRenderer::CreateVertexShader()
{
    // Set before anything can fail, so every return path counts as the single try
    // RestoreDeviceObjects allows.
    m_bShaderTried = true;
    Storage::IStorageFile* pFile = GetMainStorage()->Open(kShaderFile);
    if (!pFile)
    {
        LogPrintf(&g_MainLog, "FAILED to load particle vertex shader file: %s\n", kShaderFile);
        return false;
    }
    std::vector<char> text(pFile->GetSize());
    // An empty file skips Read, so no zero-length read is issued, and it is then refused below
    // like a failed read.
    const bool bRead = text.empty() || pFile->Read(text.data(), static_cast<uint32_t>(text.size()));
    // Closed before the checks, so no return path leaves the file open.
    GetMainStorage()->Close(pFile);
    if (!bRead || text.empty())
    {
        LogPrintf(&g_MainLog, "FAILED to load particle vertex shader file: %s\n", kShaderFile);
        return false;
    }

    ID3DXBuffer* pCode = nullptr;
    ID3DXBuffer* pErrors = nullptr;
    HRESULT hr = D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), nullptr, nullptr, 0, &pCode, &pErrors);
    if (FAILED(hr))
    {
        // The assembler's error text is logged when there is any, otherwise the HRESULT's name.
        LogPrintf(&g_MainLog, "%s (%s): %s\n", "CSmokeParticleRenderer::CreateVertexShader",
                  "src/PlanktonParticleSystem/ParticleSmoke",
                  pErrors ? static_cast<const char*>(pErrors->GetBufferPointer()) : GetD3DErrorName(hr));
        if (pErrors)
            pErrors->Release();
        if (pCode)
            pCode->Release();
        return false;
    }
    if (pErrors)
        pErrors->Release();

    IDirect3DDevice9* pDevice = m_pRenderDevice->GetDevice();
    hr = pDevice->CreateVertexDeclaration(kDeclaration, &m_pVertexDeclaration);
    // A failed declaration is only logged; the result depends on the shader alone, and Render then
    // binds a null declaration.
    if (FAILED(hr))
        LogPrintf(&g_MainLog, "FAILED to create particle vertex declaration: %s\n", GetD3DErrorName(hr));
    hr = pDevice->CreateVertexShader(static_cast<const DWORD*>(pCode->GetBufferPointer()), &m_pVertexShader);
    pCode->Release();
    if (FAILED(hr))
    {
        LogPrintf(&g_MainLog, "Can't create vertex shader: %s\n", GetD3DErrorName(hr));
        // Cleared so that the return value and Render both see no shader.
        m_pVertexShader = nullptr;
    }
    return m_pVertexShader != nullptr;
}

void CSmokeParticleRenderer::CreateBuffers()
{
    m_pDevice = m_pRenderDevice->GetDevice();
    m_FVF = kParticleFVF;
    // 10000 quads × 4 vertices × 32 bytes = 1,280,000 bytes; each call replaces any earlier
    // buffer.
    m_pVertexBuffer = CVertexBufferManager::GetInstance()->CreateManagedBuffer(
        kMaxParticles * 4 * sizeof(TParticleVertex), m_FVF, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT,
        false, kBufferTag);
    // 10000 × 6 indices × 2 bytes = 120,000 bytes; 16-bit indices are enough because the highest
    // vertex, 4 × 9999 + 3 = 39999, stays below 65536.
    m_pIndexBuffer = CIndexBufferManager::GetInstance()->CreateManagedBuffer(
        kMaxParticles * 6 * sizeof(WORD), D3DFMT_INDEX16, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, false,
        kBufferTag);
}

bool CSmokeParticleRenderer::FillIndexBuffer()
{
    if (!m_pIndexBuffer)
    {
        LogPrintf(&g_MainLog, "Error: CSmokeParticleRenderer::FillIndexBuffer without buffers\n");
        return false;
    }
    WORD* pIndex = static_cast<WORD*>(m_pIndexBuffer->Lock(true));
    for (int q = 0; q < kMaxParticles; ++q)
    {
        const WORD base = static_cast<WORD>(4 * q);
        // Quad q = 2 gives 8, 9, 11 and 9, 10, 11: two triangles sharing the 9–11 diagonal.
        const WORD quad[6] = {base, WORD(base + 1), WORD(base + 3), WORD(base + 1), WORD(base + 2), WORD(base + 3)};
        for (WORD index : quad)
            *pIndex++ = index;
    }
    return true;
}

void CSmokeParticleRenderer::RestoreDeviceObjects()
{
    // If either buffer is missing, both are recreated, because the index pattern has to be written
    // into the new index buffer.
    if (!m_pVertexBuffer || !m_pIndexBuffer)
    {
        CreateBuffers();
        FillIndexBuffer();
    }
    // Tried once: a shader that failed will fail again, and each try logs.
    if (!m_pVertexShader && !m_bShaderTried)
        CreateVertexShader();
    // Runs on every Render, so the vertex buffer is refilled each frame from the current list.
    m_nDrawCount = FillVertexBuffer();
}

int CSmokeParticleRenderer::FillVertexBuffer()
{
    // Locked for a full rewrite; vertices 4n to 4n+3 belong to the n-th quad written, which
    // matches the fixed index pattern.
    TParticleVertex* pVertex = static_cast<TParticleVertex*>(m_pVertexBuffer->Lock(true));
    int count = 0;
    for (auto it = m_Particles.begin(); it != m_Particles.end();)
    {
        const TParticle& particle = **it;
        // Dead particles leave the list here, which is why their owner may erase them only after
        // Render.
        if (particle.m_bDead)
        {
            it = m_Particles.erase(it);
            continue;
        }
        ++it;
        // The buffers hold kMaxParticles quads; the rest wait for room.
        if (count == kMaxParticles)
            continue;
        // Opacity goes into the top (alpha) byte over white RGB: 0.5 gives 127, so the colour is
        // 0x7FFFFFFF.
        const D3DCOLOR color = (static_cast<DWORD>(static_cast<int>(particle.m_fOpacity * 255.0f)) << 24) | 0xFFFFFF;
        for (int k = 0; k < 4; ++k)
        {
            // Each corner lies a quarter turn further round; with angle 0 and size 2 the offsets
            // are about (2,0), (0,2), (-2,0), (0,-2).
            const float a = particle.m_fAngle + k * kQuarterTurn;
            pVertex->Position = particle.m_DisplayedPosition;
            pVertex->Color = color;
            pVertex->OffsetX = particle.m_fSize * FastCos(a);
            pVertex->OffsetY = particle.m_fSize * FastSin(a);
            pVertex->U = kCornerU[k];
            pVertex->V = kCornerV[k];
            ++pVertex;
        }
        ++count;
    }
    return count;
}

void CSmokeParticleRenderer::Render()
{
    // An empty list returns before any device object is made, so the buffers and shader are
    // created at the first non-empty frame.
    if (m_Particles.empty())
        return;
    RestoreDeviceObjects();
    // Either every listed particle was dead or none was written; no states have been pushed yet,
    // so none need popping.
    if (m_nDrawCount == 0)
        return;

    RenderDevice* pRender = m_pRenderDevice;
    IDirect3DDevice9* pDevice = m_pDevice;
    pRender->PushStates();
    // Stage 0 takes its colour from the texture alone and multiplies texture alpha by vertex
    // alpha; stage 1 is switched off so it cannot alter the result.
    pRender->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    pRender->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pRender->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    pRender->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    pRender->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    pRender->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pRender->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

    pDevice->SetTexture(0, m_pTexture);
    pDevice->SetTexture(1, nullptr);
    pDevice->SetTexture(2, nullptr);
    D3DMATERIAL9 material = {};
    material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    material.Power = 1.0f;
    pDevice->SetMaterial(&material);

    D3DXMATRIX view, projection;
    // Transposed before upload into c0–c3 (view) and c4–c7 (projection); c8 holds the unit x
    // vector.
    Transpose(pRender->GetTransformSlot(D3DTS_VIEW), view);
    Transpose(pRender->GetTransformSlot(D3DTS_PROJECTION), projection);
    const float unitX[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    pDevice->SetVertexShaderConstantF(0, view, 4);
    pDevice->SetVertexShaderConstantF(4, projection, 4);
    pDevice->SetVertexShaderConstantF(8, unitX, 1);
    pDevice->SetVertexShader(m_pVertexShader);
    pDevice->SetPixelShader(nullptr);

    m_pVertexBuffer->Update();
    // The stride must equal the 32-byte vertex; the pool's offset is passed through as given.
    pDevice->SetStreamSource(0, m_pVertexBuffer->GetBuffer(), m_pVertexBuffer->GetOffset(), sizeof(TParticleVertex));
    m_pIndexBuffer->Update();
    pDevice->SetIndices(m_pIndexBuffer->GetBuffer());
    pDevice->SetVertexDeclaration(m_pVertexDeclaration);

    // Depth writes are off so overlapping translucent quads do not hide one another, culling is
    // off because a quad's winding depends on its angle, and blending is source alpha over inverse
    // source alpha.
    pRender->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    pRender->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
    pRender->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    pRender->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    pRender->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pRender->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    pRender->SetRenderState(D3DRS_FOGENABLE, FALSE);
    pRender->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    pRender->SetRenderState(D3DRS_LIGHTING, FALSE);

    // The start index is the pool offset counted in 16-bit elements; 3 quads give 12 vertices and
    // 6 triangles.
    pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4 * m_nDrawCount,
                                  m_pIndexBuffer->GetOffset() / m_pIndexBuffer->GetElementSize(), 2 * m_nDrawCount);
    pRender->PopStates();
    // What the cached states do not cover is put back by hand, so the next
    // drawer does not inherit the particles' shader, layout or textures.
    pDevice->SetVertexShader(nullptr);
    pDevice->SetVertexDeclaration(nullptr);
    pDevice->SetTexture(0, nullptr);
}
