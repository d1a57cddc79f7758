/*
 * Draws a glow over the screen area its sources cover. Render narrows the projection to that area,
 * clears an off-screen target, draws the occluders depth-only and then the sources in colour into
 * it, blurs the target with CRandomBlur and adds the blurred result back over the same area of the
 * viewport. Init must succeed before Render does any of this; sources, occluders and their
 * callbacks are added in between. RegisterTuningValues wires tuning names to the setters, which
 * clamp counts to the limits above and store values for the next Render.
 */
#include "Graphics/Glow.h"

#include "Graphics/IGlowObject.h"
#include "Graphics/Material.h"
#include "Platform/MathUtils.h"
#include "Render/DXUtil.h"
#include "Render/RenderDevice.h"
#include "Tuning/TuningControl.h"

#include "RandomBlur.h"

#include <d3dx9.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// Each add draws the glow over its area once more: after 255 adds even the
// faintest glow byte has made every pixel it reaches white.
const int kMostAdds = 255;
// Passes times taps stay within the blur's 10,000 Gaussian offsets, so no
// two taps of a frame share one.
const int kMostBlurPasses = 100;
// Upper bound for m_nSteps in SetAdvancedBlur.
const int kMostBlurTaps = 100;
// The displacement grows by 0.0001 a step: at 10,000 it spans the texture.
const int kMostTotalBlur = 10000;
} // namespace

// Both materials are made once and reused for every occluder; the plain one serves occluders with
// no usable alpha map.
Glow::Glow() : m_pPlainMaterial(CreateDefaultMaterial()), m_pAlphaMaterial(CreateDefaultMaterial())
{
    // Occluders with an alpha map are drawn alpha-tested through this one.
    m_pAlphaMaterial->SetMapPresent(MAP_DIFFUSE_ALPHA, true);
}

Glow::~Glow() = default;

HRESULT Glow::Init(IDirect3DDevice9* pDevice, uint32_t width, uint32_t height, int blurSize)
{
    // Cleared first so any failure below leaves the glow marked uninitialised.
    m_bInitialised = false;
    const HRESULT hr = m_RenderTarget.Init(pDevice, true, width, height);
    if (FAILED(hr))
        return hr;
    // Replaces any blur from an earlier Init; the blur is given the target's texture and blurSize
    // for both dimensions.
    m_pBlur.reset(new CRandomBlur(pDevice, m_RenderTarget.GetTexture(), blurSize, blurSize));
    if (!m_pBlur->IsInitialised())
        return E_FAIL;
    m_bInitialised = true;
    return S_OK;
}

void Glow::AddSource(IGlowObject* pObject)
{
    // Null sources are accepted here and skipped when the area is computed and when sources are
    // drawn.
    m_Sources.push_back(pObject);
}

void Glow::AddOccluder(IGlowObject* pObject)
{
    // Null or meshless occluders are never listed.
    if (pObject && pObject->GetMeshCount() > 0)
        m_Occluders.push_back(pObject);
}

void Glow::AddOccluderCallback(const TCallback& callback)
{
    m_OccluderCallbacks.push_back(callback);
}

void Glow::AddSourceCallback(const TCallback& callback)
{
    m_SourceCallbacks.push_back(callback);
}

void Glow::RegisterTuningValues(TuningControl* pTuning, const std::string& prefix)
{
    if (!pTuning)
        return;
    // Defaults are registered first, paired with the names by index (nine of each);
    // UseAdvancedSettings, Disp, IterNum and StepNum get no default here.
    const char* const defaulted[] = {".TotalBlur",
                                     ".NumAdds",
                                     ".ViewportExtents.Left",
                                     ".ViewportExtents.Top",
                                     ".ViewportExtents.Right",
                                     ".ViewportExtents.Bottom",
                                     ".UseTextureSpaceOptimization",
                                     ".DrawSource",
                                     ".ModulateFactor"};
    const float defaults[] = {10.0f, 3.0f, 0.1f, 0.1f, 0.1f, 0.1f, 1.0f, 0.0f, 1.0f};
    for (size_t i = 0; i < sizeof(defaults) / sizeof(defaults[0]); ++i)
        pTuning->GetValuePtrWithDefault(prefix + defaulted[i], defaults[i]);

    // Each handler captures this, so the glow must outlive the tuning control's use of these
    // handlers.
    pTuning->AddChangeHandler(prefix + ".TotalBlur", [this](float value) { SetTotalBlur(value); });
    pTuning->AddChangeHandler(prefix + ".NumAdds", [this](float value) { SetNumAdds(value); });
    pTuning->AddChangeHandler(prefix + ".UseAdvancedSettings", [this](float value) { SetUseAdvancedSettings(value); });
    pTuning->AddChangeHandler3(prefix + ".Disp", prefix + ".IterNum", prefix + ".StepNum",
                               [this](float displacement, float iterations, float steps) {
                                   SetAdvancedBlur(displacement, iterations, steps);
                               });
    pTuning->AddChangeHandler4(
        prefix + ".ViewportExtents.Left", prefix + ".ViewportExtents.Top", prefix + ".ViewportExtents.Right",
        prefix + ".ViewportExtents.Bottom",
        [this](float left, float top, float right, float bottom) { SetViewportExtents(left, top, right, bottom); });
    pTuning->AddChangeHandler(prefix + ".UseTextureSpaceOptimization",
                              [this](float value) { SetUseTextureSpaceOptimization(value); });
    pTuning->AddChangeHandler(prefix + ".DrawSource", [this](float value) { SetDrawSource(value); });
    pTuning->AddChangeHandler(prefix + ".ModulateFactor", [this](float value) { SetModulateFactor(value); });
}

void Glow::SetTotalBlur(float total)
{
    m_nTotalBlur = TruncateToRange(total, 0, kMostTotalBlur);
}

void Glow::SetNumAdds(float count)
{
    m_nNumAdds = TruncateToRange(count, 0, kMostAdds);
}

void Glow::SetUseAdvancedSettings(float value)
{
    // Any nonzero value turns it on.
    m_bUseAdvancedSettings = value != 0.0f;
}

void Glow::SetAdvancedBlur(float displacement, float iterations, float steps)
{
    m_fDisplacement = displacement;
    m_nIterations = TruncateToRange(iterations, 0, kMostBlurPasses);
    m_nSteps = TruncateToRange(steps, 0, kMostBlurTaps);
}

void Glow::SetViewportExtents(float left, float top, float right, float bottom)
{
    m_Extents = {left, top, right, bottom};
}

void Glow::SetUseTextureSpaceOptimization(float value)
{
    m_bUseTextureSpaceOptimization = value != 0.0f;
}

void Glow::SetDrawSource(float value)
{
    // Unlike the other switches this one uses a 0.5 threshold, so 0.4 turns it off.
    m_bDrawSource = value > 0.5f;
}

void Glow::SetModulateFactor(float factor)
{
    // Before a successful Init there is no blur and the factor is not kept.
    if (m_pBlur)
        m_pBlur->SetModulateFactor(factor);
}

// Gives the area as fractions of the viewport. Example: viewport 800x600, sources covering
// (200,150)-(600,450) give 0.25..0.75 on both axes, and extents of 0.1 widen that to 0.15..0.85.
// Without the optimisation, or with no sources, the area is the whole viewport (0..1) and extents
// are not added.
bool Glow::ComputeArea(float viewportWidth, float viewportHeight, TArea* pArea)
{
    TArea area = {0.0f, 0.0f, viewportWidth, viewportHeight};
    if (m_bUseTextureSpaceOptimization && !m_Sources.empty())
    {
        // Screen rectangles may lie left of or above the viewport, so the
        // maxima start from the lowest float, not from the smallest positive.
        area = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (IGlowObject* pSource : m_Sources)
        {
            float left, top, right, bottom;
            // Sources without a screen rectangle are skipped; if all are, the area stays inverted
            // and the check below returns false.
            if (!pSource || !pSource->GetScreenRect(&left, &top, &right, &bottom))
                continue;
            area.left = std::min(area.left, left);
            area.top = std::min(area.top, top);
            area.right = std::max(area.right, right);
            area.bottom = std::max(area.bottom, bottom);
        }
    }
    // Checked before dividing, so an empty or inverted union is rejected in pixels.
    if (!(area.right > area.left) || !(area.bottom > area.top))
        return false;
    area.left /= viewportWidth;
    area.right /= viewportWidth;
    area.top /= viewportHeight;
    area.bottom /= viewportHeight;
    if (m_bUseTextureSpaceOptimization)
    {
        area.left -= m_Extents.left;
        area.top -= m_Extents.top;
        area.right += m_Extents.right;
        area.bottom += m_Extents.bottom;
    }
    // Also catches a zero-sized viewport and areas too thin to scale up to
    // the target.
    const float scaleX = 1.0f / (area.right - area.left);
    const float scaleY = 1.0f / (area.bottom - area.top);
    // Rejects areas that the extents turned empty or that are too thin for a finite scale.
    if (!(area.right > area.left) || !(area.bottom > area.top) || !std::isfinite(scaleX) || !std::isfinite(scaleY))
        return false;
    *pArea = area;
    return true;
}

// Stretches the area to fill the whole target. Translation is applied in clip space (scaled by w),
// so it moves the area's centre to the origin in normalised device coordinates; x uses 1 - l - r
// and y uses t + b - 1 because v runs down while y runs up. Example: x range 0..0.5 is NDC -1..0,
// shifted by 0.5 to -0.5..0.5 and scaled by 2 to -1..1.
D3DXMATRIX Glow::AreaProjection(const D3DXMATRIX& projection, const TArea& area)
{
    D3DXMATRIX scaling, translation;
    D3DXMatrixScaling(&scaling, 1.0f / (area.right - area.left), 1.0f / (area.bottom - area.top), 1.0f);
    D3DXMatrixTranslation(&translation, 1.0f - area.left - area.right, area.top + area.bottom - 1.0f, 0.0f);
    return projection * translation * scaling;
}

// Converts area fractions to pixels offset by the viewport origin, truncating; with X 0 and width
// 800, 0.15..0.85 gives 120..680.
RECT Glow::AreaRect(const D3DVIEWPORT9& viewport, const TArea& area)
{
    const float x = static_cast<float>(viewport.X);
    const float y = static_cast<float>(viewport.Y);
    const float w = static_cast<float>(viewport.Width);
    const float h = static_cast<float>(viewport.Height);
    return {static_cast<LONG>(w * area.left + x), static_cast<LONG>(h * area.top + y),
            static_cast<LONG>(w * area.right + x), static_cast<LONG>(h * area.bottom + y)};
}

void Glow::Render()
{
    RenderDevice* rd = GetRenderDevice();
    IDirect3DDevice9* pDevice = rd->GetDevice();
    if (!pDevice)
        return;
    D3DPERF_BeginEvent(0, L"Glow_render");
    D3DVIEWPORT9 viewport = {};
    pDevice->GetViewport(&viewport);

    TArea area;
    // Everything below needs a valid area, an initialised target, a blur and a successful Begin;
    // otherwise only the viewport is restored.
    if (ComputeArea(static_cast<float>(viewport.Width), static_cast<float>(viewport.Height), &area) &&
        m_RenderTarget.IsInitialised() && m_pBlur && SUCCEEDED(m_RenderTarget.Begin(false)))
    {
        // Saved so the scene projection is put back right after the target is finished, before
        // compositing.
        const D3DXMATRIX projection = *rd->GetTransformSlot(D3DTS_PROJECTION);
        const D3DXMATRIX areaProjection = AreaProjection(projection, area);
        rd->SetTransform(D3DTS_PROJECTION, &areaProjection);

        // States changed by the occluder, source and composite steps are undone by PopStates; the
        // projection is restored separately.
        rd->PushStates();
        // Colour and alpha cleared to zero and depth to 1, so only this frame's sources are in the
        // target.
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
        RenderOccluders(pDevice);
        RenderSources(pDevice);
        m_RenderTarget.End();
        rd->SetTransform(D3DTS_PROJECTION, &projection);

        if (m_bUseAdvancedSettings)
            m_pBlur->SetParameters(m_nIterations, m_nSteps, m_fDisplacement);
        else
            m_pBlur->SetTotalBlur(m_nTotalBlur);
        m_pBlur->SetSourceTexture(m_RenderTarget.GetTexture());
        // Kept for Composite; a failed blur leaves it null.
        m_pGlowTexture = m_pBlur->Render();

        Composite(pDevice, viewport, area);
        rd->PopStates();
    }
    // Restored on every path, including when the target was never begun.
    pDevice->SetViewport(&viewport);
    D3DPERF_EndEvent();
}

// A diffuse alpha map wins over an alpha map; only the first texture and its texture-coordinate
// channel are used. The shared alpha material is reconfigured on every call, so the returned
// pointer reflects only the latest mesh, and copying the alpha reference keeps the cut-out
// matching the mesh's own.
Material* Glow::OccluderMaterial(Material* pOwn)
{
    Map* pAlphaMap = nullptr;
    if (pOwn && pOwn->IsMapPresent(MAP_DIFFUSE_ALPHA))
        pAlphaMap = &pOwn->GetDiffuseAlphaMap();
    else if (pOwn && pOwn->IsMapPresent(MAP_ALPHA))
        pAlphaMap = &pOwn->GetAlphaMap();
    if (!pAlphaMap || pAlphaMap->GetTextureList().empty())
        return m_pPlainMaterial.get();

    DiffuseAlphaMap& target = m_pAlphaMaterial->GetDiffuseAlphaMap();
    target.ClearTextures();
    target.AddTexture(pAlphaMap->GetTextureList().front());
    target.SetTexCoordChannel(pAlphaMap->GetTexCoordIndex());
    m_pAlphaMaterial->SetAlphaRef(pOwn->GetAlphaRef());
    return m_pAlphaMaterial.get();
}

void Glow::RenderOccluders(IDirect3DDevice9* pDevice)
{
    RenderDevice* rd = GetRenderDevice();
    // Depth only: colour writes off, alpha-tested so cut-out parts stay open.
    rd->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    rd->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    rd->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    rd->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    rd->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    // No culling, so back faces occlude as well.
    rd->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    for (IGlowObject* pOccluder : m_Occluders)
    {
        if (!pOccluder)
            continue;
        // Visibility is forced on for the draw and then restored to what it was.
        const bool bVisible = pOccluder->IsVisible();
        pOccluder->SetVisible(true, true);
        for (size_t mesh = 0; mesh < pOccluder->GetMeshCount(); ++mesh)
        {
            Material* pMaterial =
                pOccluder->IsMeshSkinned(mesh) ? nullptr : OccluderMaterial(pOccluder->GetMeshMaterial(mesh));
            pOccluder->RenderMesh(pDevice, mesh, pMaterial);
        }
        pOccluder->SetVisible(bVisible, true);
    }
    // Callbacks draw after the listed occluders, under the same states.
    for (const TCallback& callback : m_OccluderCallbacks)
        callback();
}

void Glow::RenderSources(IDirect3DDevice9* pDevice)
{
    RenderDevice* rd = GetRenderDevice();
    rd->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Sources blend by their own alpha, but alpha is not written, so the target's alpha stays as
    // the clear left it.
    rd->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    rd->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    rd->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    rd->SetRenderState(D3DRS_COLORWRITEENABLE,
                       D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE);
    for (IGlowObject* pSource : m_Sources)
    {
        if (!pSource)
            continue;
        const bool bVisible = pSource->IsVisible();
        pSource->SetVisible(true, true);
        for (size_t mesh = 0; mesh < pSource->GetMeshCount(); ++mesh)
            pSource->RenderMesh(pDevice, mesh, nullptr);
        pSource->SetVisible(bVisible, true);
    }
    for (const TCallback& callback : m_SourceCallbacks)
        callback();
}

void Glow::Composite(IDirect3DDevice9* pDevice, const D3DVIEWPORT9& viewport, const TArea& area)
{
    RenderDevice* rd = GetRenderDevice();
    rd->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Additive onto the scene.
    rd->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    rd->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    const RECT rect = AreaRect(viewport, area);
    const D3DCOLOR white = 0xFFFFFFFF;
    // With DrawSource on, the unblurred target is also drawn over the area, before the blurred
    // adds; each add then draws the same blurred texture once, so NumAdds 3 draws it three times.
    if (m_bDrawSource)
        DXUtil::DrawTexturedRect(pDevice, &rect, m_RenderTarget.GetTexture(), 255, D3DBLEND_SRCALPHA, D3DBLEND_ONE,
                                 true, white);
    // A failed blur gives no texture: the adds would draw with none bound.
    for (int add = 0; m_pGlowTexture && add < m_nNumAdds; ++add)
        DXUtil::DrawTexturedRect(pDevice, &rect, m_pGlowTexture, 255, D3DBLEND_SRCALPHA, D3DBLEND_ONE, true, white);
}
