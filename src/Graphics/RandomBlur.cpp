/*
 * Blurs a texture with the fixed-function pipeline by adding up copies of it drawn at small
 * Gaussian offsets into render targets. The constructor makes two targets and refills the offset
 * table shared by all blurs; SetParameters or SetTotalBlur choose passes, taps and displacement.
 * Render saves the device's render target, depth surface and viewport, then runs the passes, each
 * reading the previous pass's output and writing the other target, and then restores the saved
 * state. RenderPass splits a pass's taps with GetTapGroups into multi-stage draws and single-tap
 * draws, and TapOffset turns table entries into texture-coordinate shifts.
 */
#include "RandomBlur.h"

#include "Graphics/ManagedTexture.h"
#include "Platform/Log.h"
#include "Platform/LogFile.h"
#include "Platform/MathUtils.h"
#include "Platform/SafeRelease.h"
#include "Render/DXUtil.h"
#include "Render/RenderDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Named in every error line that LogErrorLine writes, together with the __LINE__ its caller
// passes.
const char* const kSourceName = "src/Graphics/BlurRender";

// Size of the shared offset table. Pass p reads entries from p × taps onwards, wrapping modulo
// this size, so with 4 taps pass 2 starts at entry 8.
constexpr size_t kOffsetCount = 10000;
// SetTotalBlur's reference point: a total of 5 maps to 5 iterations and 4 taps. Smaller totals
// scale both down, and each unit above 5 adds kDisplacementStep of displacement.
constexpr float kReferenceTotal = 5.0f;
constexpr float kReferenceIterations = 5.0f;
constexpr float kReferenceTaps = 4.0f;
constexpr float kDisplacementStep = 0.0001f;
// Displacement for any positive total up to 5, so it is not zero there. Render treats a
// displacement below 1e-7 as nothing to blur.
constexpr float kMinimumDisplacement = 0.000001f;
// Upper bound on the texture stages used per draw and on the texture set count GetTextureFVF
// accepts.
constexpr DWORD kMaxTextureSets = 8;

// Vertex of a single-tap draw, laid out as GetTextureFVF(1) describes: screen position with rhw,
// then one (u, v) set.
struct TSingleTapVertex
{
    float x, y, z, rhw;
    float u, v;
};
static_assert(sizeof(TSingleTapVertex) == 24, "pre-transformed vertex with one texture set");

// Gaussian offsets shared by every blur; passes take disjoint stretches.
std::vector<float> s_OffsetU;
std::vector<float> s_OffsetV;

void LogErrorLine(unsigned line)
{
    LogPrintf(&g_MainLog, "Error in %s, line %u\n", kSourceName, line);
}

// Logs only when a dimension is zero; construction goes on either way.
void LogZeroSize(UINT width, UINT height)
{
    if (width == 0 || height == 0)
        LogPrintf(&g_MainLog, "CRandomBlur constructor. Width: %u; Height: %u\n", width, height);
}

// The corners of the two triangles: left-top, right-top, right-bottom,
// left-top, right-bottom, left-bottom, as (x, y) factors of the quad.
const float kCorners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
}

// Checks that the device can report its render target, depth surface and viewport, then creates
// two equal render targets and sets the quad and viewport from their size. Any failing query
// clears m_bInitialised, after which Render returns null at once. Null arguments return before any
// target is made.
CRandomBlur::CRandomBlur(IDirect3DDevice9* pDevice, IDirect3DTexture9* pSource, int sizeA, int sizeB)
    : m_bInitialised(true), m_pDevice(pDevice), m_pSource(pSource)
{
    if (!pDevice || !pSource)
    {
        m_bInitialised = false;
        return;
    }
    IDirect3DSurface9* pSurface = nullptr;
    // The surfaces are released straight away because the calls only check that the device can
    // report them. Under Direct3D 9, GetDepthStencilSurface fails when no depth surface is bound,
    // and that also leaves the blur not initialised.
    if (FAILED(pDevice->GetRenderTarget(0, &pSurface)))
    {
        LogErrorLine(__LINE__);
        m_bInitialised = false;
    }
    else
        pSurface->Release();
    pSurface = nullptr;
    if (FAILED(pDevice->GetDepthStencilSurface(&pSurface)))
    {
        LogErrorLine(__LINE__);
        m_bInitialised = false;
    }
    else
        pSurface->Release();
    D3DVIEWPORT9 viewport;
    if (FAILED(pDevice->GetViewport(&viewport)))
        m_bInitialised = false;

    // Zeroed so that a failing GetLevelDesc leaves width, height and format at zero rather than
    // undefined.
    D3DSURFACE_DESC desc = {};
    if (FAILED(pSource->GetLevelDesc(0, &desc)))
        m_bInitialised = false;
    UINT width = desc.Width;
    UINT height = desc.Height;
    LogZeroSize(width, height);
    // Applies only when both are non-zero. For example, sizeA −256 and sizeB 512 give a target 512
    // wide and 256 high; a single zero keeps the source size.
    if (sizeA != 0 && sizeB != 0)
    {
        width = static_cast<UINT>(std::abs(sizeB));
        height = static_cast<UINT>(std::abs(sizeA));
        LogZeroSize(width, height);
    }

    // Each new target gets an extra AddRef before any previous occupant of the slot is released.
    // The slots start null, so nothing is released during construction.
    for (CManagedTexture*& pTarget : m_pTargets)
    {
        CManagedTexture* pNew =
            new CManagedTexture(width, height, 1, desc.Format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
        pNew->AddRef();
        if (pTarget)
            pTarget->Release();
        pTarget = pNew;
    }
    // m_Quad.right and m_Quad.bottom serve as the target width and height, both for vertex
    // positions and for the half-texel term in TapOffset.
    m_Quad = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    m_TargetViewport = {0, 0, width, height, 0.0f, 1.0f};
    LogZeroSize(width, height);

    // Every construction refills the table shared by all blurs, so blurs that already exist draw
    // with the new offsets from then on.
    FillOffsetTable();

    D3DCAPS9 caps = {};
    // When caps cannot be read, the unit count stays at 1, which means single-tap draws only.
    if (SUCCEEDED(pDevice->GetDeviceCaps(&caps)))
        m_nTextureUnits = std::clamp(static_cast<int>(caps.MaxSimultaneousTextures), 1, int(kMaxTextureSets));
    // Room for six vertices in DrawMultiTap's layout: position and rhw plus one (u, v) per texture
    // unit. For example, 4 units give 12 floats per vertex and 72 in all.
    m_TapVertices.assign(6 * (4 + 2 * static_cast<size_t>(m_nTextureUnits)), 0.0f);
}

CRandomBlur::~CRandomBlur()
{
    ReleaseSaved();
    for (CManagedTexture* pTarget : m_pTargets)
    {
        if (pTarget)
            pTarget->Release();
    }
}

// Box–Muller form: for a in (0.0001, 0.9999) and b in [0, 1], sqrt(−2 ln a)·cos(2πb) gives a
// normally distributed value. The u and v entries use separate pairs of draws.
void CRandomBlur::FillOffsetTable()
{
    // Clearing first keeps the table exactly kOffsetCount long, however many blurs are
    // constructed.
    s_OffsetU.clear();
    s_OffsetV.clear();
    s_OffsetU.reserve(kOffsetCount);
    s_OffsetV.reserve(kOffsetCount);
    const float twoPi = 2.0f * D3DX_PI;
    for (size_t i = 0; i < kOffsetCount; ++i)
    {
        // The lower bound keeps log away from zero and caps the radius: a = 0.0001 gives sqrt(−2
        // ln 0.0001) ≈ 4.29.
        const float a1 = RandomFloat(0.0001f, 0.9999f);
        const float b1 = RandomFloat(0.0f, 1.0f);
        const float a2 = RandomFloat(0.0001f, 0.9999f);
        const float b2 = RandomFloat(0.0f, 1.0f);
        s_OffsetU.push_back(std::sqrt(-2.0f * std::log(a2)) * std::cos(twoPi * b2));
        s_OffsetV.push_back(std::sqrt(-2.0f * std::log(a1)) * std::cos(twoPi * b1));
    }
}

void CRandomBlur::SetParameters(int iterations, int taps, float displacement)
{
    m_nIterations = iterations > 0 ? iterations : 0;
    m_nTaps = taps > 0 ? taps : 0;
    // Displacement is kept as given, including negative values; Render skips the blur when its
    // magnitude is below 1e-7.
    m_fDisplacement = displacement;
}

// Total 3 gives int(5·3/5) = 3 iterations and int(4·3/5) = 2 taps. Total 1 gives 1 iteration but 0
// taps, so Render returns the source. Total 10 gives 5 iterations, 4 taps and (10 − 5)·0.0001 +
// 0.000001 = 0.000501 displacement.
void CRandomBlur::SetTotalBlur(int total)
{
    const float fTotal = static_cast<float>(total);
    if (total <= 0)
        SetParameters(0, 0, 0.0f);
    else if (fTotal < kReferenceTotal)
        SetParameters(static_cast<int>(kReferenceIterations * fTotal / kReferenceTotal),
                      static_cast<int>(kReferenceTaps * fTotal / kReferenceTotal), kMinimumDisplacement);
    else
        SetParameters(static_cast<int>(kReferenceIterations), static_cast<int>(kReferenceTaps),
                      (fTotal - kReferenceTotal) * kDisplacementStep + kMinimumDisplacement);
}

// Greedy split: groups of up to textureUnits taps while at least two taps remain and at least two
// units exist, otherwise single taps. For example, 5 taps over 2 units give 2, 2, 1; over 4 units
// they give 4, 1; over 1 unit they give five 1s. Zero or negative taps give no groups.
std::vector<int> CRandomBlur::GetTapGroups(int taps, int textureUnits)
{
    std::vector<int> groups;
    for (int remaining = taps; remaining > 0;)
    {
        int count = 1;
        if (remaining >= 2 && textureUnits >= 2)
            count = remaining <= textureUnits ? remaining : textureUnits;
        groups.push_back(count);
        remaining -= count;
    }
    return groups;
}

DWORD CRandomBlur::GetTextureFVF(int count)
{
    if (count < 0 || count > static_cast<int>(kMaxTextureSets))
    {
        LogPrintf(&g_MainLog, "CRandomBlur::GetTextureFVF bad texture count %d.\n", count);
        return D3DFVF_XYZRHW;
    }
    // For example, count 2 yields XYZRHW | D3DFVF_TEX2, because the texture set count sits in the
    // FVF bits from D3DFVF_TEXCOUNT_SHIFT upward.
    return D3DFVF_XYZRHW | (static_cast<DWORD>(count) << D3DFVF_TEXCOUNT_SHIFT);
}

void CRandomBlur::ReleaseSaved()
{
    SafeRelease(m_pSavedTarget);
    SafeRelease(m_pSavedDepth);
}

// The saved target is set back only when one was saved, because Direct3D 9 rejects a null render
// target at index 0. The depth surface is set even when null, which leaves depth unbound as it
// was. The saved references are released whatever the outcome.
bool CRandomBlur::RestoreSaved()
{
    bool bRestored = true;
    if (m_pSavedTarget && FAILED(m_pDevice->SetRenderTarget(0, m_pSavedTarget)))
    {
        LogErrorLine(__LINE__);
        bRestored = false;
    }
    if (FAILED(m_pDevice->SetDepthStencilSurface(m_pSavedDepth)))
    {
        LogErrorLine(__LINE__);
        bRestored = false;
    }
    if (FAILED(m_pDevice->SetViewport(&m_SavedViewport)))
    {
        LogErrorLine(__LINE__);
        bRestored = false;
    }
    ReleaseSaved();
    return bRestored;
}

IDirect3DTexture9* CRandomBlur::Render()
{
    if (!m_bInitialised)
        return nullptr;

    // Drops references that an earlier run may still hold, so the Get calls below do not overwrite
    // them.
    ReleaseSaved();
    if (FAILED(m_pDevice->GetRenderTarget(0, &m_pSavedTarget)))
    {
        LogErrorLine(__LINE__);
        m_bInitialised = false;
    }
    if (FAILED(m_pDevice->GetDepthStencilSurface(&m_pSavedDepth)))
    {
        LogErrorLine(__LINE__);
        m_bInitialised = false;
    }
    if (FAILED(m_pDevice->GetViewport(&m_SavedViewport)))
    {
        LogErrorLine(__LINE__);
        m_bInitialised = false;
    }

    // Nothing to blur: state is restored and the caller gets its own source texture pointer back.
    if (m_nTaps == 0 || m_nIterations == 0 || std::fabs(m_fDisplacement) < 1e-7f)
    {
        if (!RestoreSaved())
            return nullptr;
        return m_pSource;
    }

    // Ping-pong: pass 0 reads the source and writes target 0. Pass p reads target (p + 1) % 2,
    // which equals (p − 1) % 2 and is what pass p − 1 wrote, and writes target p % 2. With 3
    // iterations the flow is source→0, 0→1, 1→0.
    for (int pass = 0; pass < m_nIterations; ++pass)
    {
        IDirect3DTexture9* pSource = pass == 0 ? m_pSource : m_pTargets[GetTargetIndex(pass + 1)]->GetTexture();
        if (!pSource || !RenderPass(pSource, m_pTargets[GetTargetIndex(pass)], pass))
        {
            LogErrorLine(__LINE__);
            m_bInitialised = false;
            // State is put back even on failure, so the caller's target, depth and viewport
            // return; the result is ignored because null is returned anyway.
            RestoreSaved();
            return nullptr;
        }
    }
    if (!RestoreSaved())
    {
        m_bInitialised = false;
        return nullptr;
    }
    // The last pass wrote target (iterations − 1) % 2, so 5 iterations end in target 0 and 4 end
    // in target 1.
    return m_pTargets[GetTargetIndex(m_nIterations - 1)]->GetTexture();
}

// Binds the target's top level with no depth surface and the blur viewport, clears it to opaque
// black, then adds the taps with ONE/ONE blending, each scaled by m_fModulateFactor / taps. For
// example, 4 taps with factor 1 give 0.25 per tap, so four copies of a flat colour add back up to
// that colour.
bool CRandomBlur::RenderPass(IDirect3DTexture9* pSource, CManagedTexture* pTarget, int pass)
{
    IDirect3DTexture9* pTexture = pTarget->GetTexture();
    if (!pTexture)
    {
        LogErrorLine(__LINE__);
        return false;
    }
    IDirect3DSurface9* pLevel = nullptr;
    if (FAILED(pTexture->GetSurfaceLevel(0, &pLevel)))
    {
        LogErrorLine(__LINE__);
        return false;
    }
    const HRESULT hrTarget = m_pDevice->SetRenderTarget(0, pLevel);
    // Released right after the set, because the device keeps its own reference to a bound render
    // target.
    pLevel->Release();
    if (FAILED(hrTarget))
    {
        LogErrorLine(__LINE__);
        return false;
    }
    if (FAILED(m_pDevice->SetDepthStencilSurface(nullptr)))
    {
        LogErrorLine(__LINE__);
        return false;
    }
    if (FAILED(m_pDevice->SetViewport(&m_TargetViewport)))
    {
        D3DSURFACE_DESC desc = {};
        pSource->GetLevelDesc(0, &desc);
        LogPrintf(&g_MainLog, "ViewPort.W = %i, ViewPort.H = %i \n", static_cast<int>(m_TargetViewport.Width),
                  static_cast<int>(m_TargetViewport.Height));
        LogPrintf(&g_MainLog, " Texture.W = %i,  Texture.H = %i \n", static_cast<int>(desc.Width),
                  static_cast<int>(desc.Height));
        LogErrorLine(__LINE__);
        m_bInitialised = false;
        return true;
    }
    // Starting from opaque black means the additive blend sums only this pass's taps.
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);

    RenderDevice* rd = GetRenderDevice();
    rd->PushStates();
    rd->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    rd->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    rd->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    rd->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    rd->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);

    // The taps of a pass are centred on their mean so the image does not drift.
    const size_t first = static_cast<size_t>(pass) * static_cast<size_t>(m_nTaps);
    TOffset mean = {0.0f, 0.0f};
    for (int k = 0; k < m_nTaps; ++k)
    {
        // Wraps modulo the table size, so passes that run past its end reuse entries from the
        // start.
        const size_t entry = (first + k) % s_OffsetU.size();
        mean.u += s_OffsetU[entry];
        mean.v += s_OffsetV[entry];
    }
    // m_nTaps is at least 1 here, because Render returns before any pass when it is 0.
    mean.u /= static_cast<float>(m_nTaps);
    mean.v /= static_cast<float>(m_nTaps);

    const float weight = m_fModulateFactor / static_cast<float>(m_nTaps);
    int tap = 0;
    // tap counts the taps already drawn, so each group starts at the table entry that follows the
    // previous group's.
    for (int count : GetTapGroups(m_nTaps, m_nTextureUnits))
    {
        if (count == 1)
            DrawSingleTap(pSource, TapOffset(static_cast<int>((first + tap) % s_OffsetU.size()), mean), weight);
        else
            DrawMultiTap(pSource, tap, count, pass, mean, weight);
        tap += count;
    }
    rd->PopStates();
    return true;
}

// Scales the entry's distance from the pass mean by the displacement and adds half a texel (0.5 /
// width, 0.5 / height). For example, a 512-wide target adds about 0.000977 to u, which lines texel
// centres up with pixel centres for pre-transformed quads.
CRandomBlur::TOffset CRandomBlur::TapOffset(int entry, const TOffset& mean) const
{
    return {m_fDisplacement * (s_OffsetU[entry] - mean.u) + 0.5f / static_cast<float>(m_Quad.right),
            m_fDisplacement * (s_OffsetV[entry] - mean.v) + 0.5f / static_cast<float>(m_Quad.bottom)};
}

// Mirror addressing makes coordinates pushed past an edge sample mirrored texels. Stage s reads
// texture set s, which matches DrawMultiTap's layout where tap j is set j.
void CRandomBlur::SetStageDefaults(DWORD stage)
{
    RenderDevice* rd = GetRenderDevice();
    rd->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    rd->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
    rd->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
    rd->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

// Draws one quad covering the target, sampling the source at one offset and scaled by weight
// through the texture factor. Stage 1 is disabled, so only stage 0 contributes.
void CRandomBlur::DrawSingleTap(IDirect3DTexture9* pSource, const TOffset& offset, float weight)
{
    RenderDevice* rd = GetRenderDevice();
    // Takes the lowest byte of the packed weight colour and repeats it in red, green and blue with
    // alpha 255.
    const BYTE level = static_cast<BYTE>(DXUtil::PackColor(D3DXCOLOR(weight, weight, weight, weight)) & 0xFF);
    rd->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(255, level, level, level));
    rd->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // A weight of 1 skips the factor and passes the texture colour straight through.
    if (std::fabs(1.0f - weight) < 0.00001f)
        rd->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    else
    {
        rd->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        rd->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    }
    rd->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    rd->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    SetStageDefaults(0);
    rd->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    rd->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    rd->SetRenderState(D3DRS_FOGENABLE, FALSE);
    rd->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    rd->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    rd->SetRenderState(D3DRS_DEPTHBIAS, 0);

    TSingleTapVertex vertices[6];
    for (int i = 0; i < 6; ++i)
    {
        vertices[i] = {kCorners[i][0] * m_Quad.right, kCorners[i][1] * m_Quad.bottom, 0.0f, 1.0f,
                       kCorners[i][0] + offset.u,     kCorners[i][1] + offset.v};
    }
    m_pDevice->SetVertexShader(nullptr);
    m_pDevice->SetPixelShader(nullptr);
    m_pDevice->SetFVF(GetTextureFVF(1));
    m_pDevice->SetTexture(0, pSource);
    m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertices, sizeof(TSingleTapVertex));
    // Unbound after the draw, so a target read here is no longer bound as a texture when a later
    // pass renders into it.
    m_pDevice->SetTexture(0, nullptr);
}

// Merges count taps into one draw. Stage 0 multiplies tap 0 by the weight held in the texture
// factor, and each later stage adds the current alpha (the weight) times its own tap, so the
// output is weight × the sum of count taps. For example, count 3 with weight 0.25 adds three
// quarter-strength copies.
void CRandomBlur::DrawMultiTap(IDirect3DTexture9* pSource, int firstTap, int count, int pass, const TOffset& mean,
                               float weight)
{
    // The stride always has room for m_nTextureUnits sets to match the FVF set below, even when
    // count is smaller. Sets past count are not read by any enabled stage.
    const size_t floats = 4 + 2 * static_cast<size_t>(m_nTextureUnits);
    // Same start as RenderPass's single-tap indexing, so each tap uses the table entry for its
    // position in the pass.
    const size_t tableStart = static_cast<size_t>(pass) * static_cast<size_t>(m_nTaps) + firstTap;
    for (int i = 0; i < 6; ++i)
    {
        float* pVertex = &m_TapVertices[i * floats];
        pVertex[0] = kCorners[i][0] * m_Quad.right;
        pVertex[1] = kCorners[i][1] * m_Quad.bottom;
        pVertex[2] = 0.0f;
        pVertex[3] = 1.0f;
        for (int j = 0; j < count; ++j)
        {
            const TOffset offset = TapOffset(static_cast<int>((j + tableStart) % s_OffsetU.size()), mean);
            pVertex[4 + 2 * j] = kCorners[i][0] + offset.u;
            pVertex[5 + 2 * j] = kCorners[i][1] + offset.v;
        }
    }

    RenderDevice* rd = GetRenderDevice();
    // Uses the full packed weight colour, so its alpha carries the weight that
    // MODULATEALPHA_ADDCOLOR applies.
    rd->SetRenderState(D3DRS_TEXTUREFACTOR, DXUtil::PackColor(D3DXCOLOR(weight, weight, weight, weight)));
    for (int stage = 0; stage < count; ++stage)
    {
        const DWORD s = static_cast<DWORD>(stage);
        if (stage == 0)
        {
            rd->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_MODULATE);
            rd->SetTextureStageState(s, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            rd->SetTextureStageState(s, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        }
        else
        {
            // current + current alpha (the weight) x this tap
            rd->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_MODULATEALPHA_ADDCOLOR);
            rd->SetTextureStageState(s, D3DTSS_COLORARG1, D3DTA_CURRENT);
            rd->SetTextureStageState(s, D3DTSS_COLORARG2, D3DTA_TEXTURE);
        }
        rd->SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        rd->SetTextureStageState(s, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
        SetStageDefaults(s);
        m_pDevice->SetTexture(s, pSource);
    }
    // The stage after the last one used is disabled to end the cascade; when all eight are in use,
    // no stage is left to disable.
    if (count < static_cast<int>(kMaxTextureSets))
    {
        rd->SetTextureStageState(static_cast<DWORD>(count), D3DTSS_COLOROP, D3DTOP_DISABLE);
        rd->SetTextureStageState(static_cast<DWORD>(count), D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    rd->SetRenderState(D3DRS_FOGENABLE, FALSE);
    rd->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    rd->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    rd->SetRenderState(D3DRS_DEPTHBIAS, 0);

    m_pDevice->SetVertexShader(nullptr);
    m_pDevice->SetPixelShader(nullptr);
    m_pDevice->SetFVF(GetTextureFVF(m_nTextureUnits));
    m_pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, m_TapVertices.data(), static_cast<UINT>(floats * sizeof(float)));
    for (int stage = 0; stage < count; ++stage)
        m_pDevice->SetTexture(static_cast<DWORD>(stage), nullptr);
}
