/*
 * Sets up one sun ray: a clone of a template billboard with its own copy of the material, which
 * fades in, holds and fades out over a show time, and wobbles in size. The fade time, opacity
 * limit and noise settings are globals shared by every ray and changed through the three setter
 * functions. Update computes the fade from the ray's life clock and ends the ray once its show
 * time has passed or it has stayed out of view too long. Restart lets the owning pool reuse a
 * finished ray, and SetPosition moves it before the next Update.
 */
#include "Ocean/OceanSunRay.h"

#include "Graphics/Material.h"
#include "Graphics/Mesh.h"
#include "Platform/FormatString.h"
#include "Platform/MathUtils.h"
#include "Platform/Timer.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Noise.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
// Shared by every ray; written by the tuning handlers.
float g_fFadeTime = 0.5f;
float g_fMaxOpacity = 1.0f;
float g_fNoiseFrequency = 2.0f;
float g_fNoiseStrength = 0.1f;
// Numbers the clones and their materials over the whole run.
int g_nRayCount = 0;

float RandomUnit()
{
    return static_cast<float>(rand()) / 32767.0f;
}

float RandomNoiseOffset()
{
    // Maps the unit value onto -1000..1000, so 0.25 gives -500. Each ray gets its own offset into
    // the noise field, so rays do not pulse in step.
    return RandomUnit() * 2000.0f - 1000.0f;
}
} // namespace

void SetSunRayFadeTime(float fadeTime)
{
    g_fFadeTime = fadeTime;
}

void SetSunRayMaxOpacity(float maxOpacity)
{
    g_fMaxOpacity = maxOpacity;
}

void SetSunRayNoiseScale(float frequency, float strength)
{
    g_fNoiseFrequency = frequency;
    g_fNoiseStrength = strength;
}

OceanSunRay::OceanSunRay(GeomObject* pTemplate, float showTime)
    : m_LifeTimer(1.0f, 0.0f, GetGlobalTimer()), m_OutOfViewTimer(1.0f, 0.0f, GetGlobalTimer())
{
    // The counter is pre-incremented, so the first ray is _01. It never goes down, so a ray made
    // after others are destroyed still gets a fresh number.
    const int number = ++g_nRayCount;
    m_pBillboard = pTemplate->Clone(FormatString("_%02i", number), nullptr, nullptr, false, true, true, true);
    m_pBillboard->SetVisible(true, true);
    if (m_pBillboard->GetMeshCount() > 0)
    {
        Mesh* pMesh = m_pBillboard->GetMesh(0);
        if (pMesh->GetMaterial())
        {
            // A private copy of the first mesh's material lets this ray fade on its own without
            // changing the template or the other rays. Alpha starts at 0, so a new ray is
            // invisible until its first Update.
            m_pMaterial.reset(new Material(*pMesh->GetMaterial(), FormatString("SunRayMaterial_%02i", number)));
            m_pMaterial->GetProjectionMap().SetAlphaFactor(0);
            pMesh->SetMaterial(m_pMaterial.get());
        }
    }
    m_fShowTime = showTime;
    // The clone's local matrix becomes the base that SetPosition moves and that Update scales each
    // frame.
    m_BaseMatrix = m_pBillboard->GetLocalMatrix();
    m_fNoiseOffset = RandomNoiseOffset();
}

OceanSunRay::~OceanSunRay()
{
    // Descendants are gathered and the billboard is detached from its parent before anything is
    // deleted, so the parent keeps no pointer to freed objects.
    std::vector<Object*> clones;
    m_pBillboard->ForEachDescendant([&clones](Object* pObject) { clones.push_back(pObject); });
    if (Object* pParent = m_pBillboard->GetParent())
        pParent->DetachChild(m_pBillboard);
    for (Object* pClone : clones)
        delete pClone;
    delete m_pBillboard;
}

void OceanSunRay::Update()
{
    float opacity = 0.0f;
    if (m_pBillboard->IsInFrustum())
    {
        const float t = static_cast<float>(m_LifeTimer.GetTime());
        // With fade 0.5 and show time 3: t = 0.25 gives 0.5, t = 1 gives 1, and t = 2.8 gives (3 -
        // 2.8) / 0.5 = 0.4. Past t = 3 the ray is finished, with opacity 0.
        if (t < g_fFadeTime)
            opacity = t / g_fFadeTime;
        else if (t > m_fShowTime)
            m_bFinished = true;
        else if (m_fShowTime - t >= g_fFadeTime)
            opacity = 1.0f;
        else
            opacity = (m_fShowTime - t) / g_fFadeTime;
        // Seeing the ray restarts the out-of-view clock, so only an unbroken stretch outside the
        // frustum ends it.
        m_OutOfViewTimer.Reset(0.0f);
    }
    else if (m_OutOfViewTimer.GetTime() > 0.1)
    {
        // More than 0.1 s out of view ends the ray; until then it draws with opacity 0.
        m_bFinished = true;
    }

    // An alpha byte: opacities above 1 show the ray whole.
    const int alpha = TruncateToRange((1.0f - std::cos(opacity * D3DX_PI)) * 0.5f * 255.0f * g_fMaxOpacity, 0, 255);
    // Rays whose template mesh had no material have nothing to fade. The cosine curve above gives,
    // for opacity 0.5 and max opacity 1, (1 - 0) x 0.5 x 255 = 127.5 before truncation.
    if (m_pMaterial)
        m_pMaterial->GetProjectionMap().SetAlphaFactor(static_cast<BYTE>(alpha));

    const float t = static_cast<float>(m_LifeTimer.GetTime());
    // The scale is 1 plus the noise strength times the noise value; with strength 0.1, a noise
    // value of 0.5 gives 1.05.
    const float scale = 1.0f + g_fNoiseStrength * PerlinNoise3D(t * g_fNoiseFrequency, m_fNoiseOffset, 0.0f);
    D3DXMATRIX scaling;
    D3DXMatrixScaling(&scaling, scale, scale, scale);
    // Scaling comes first in the row-vector order D3DX uses, so it acts in the billboard's own
    // frame before the base matrix places it.
    m_pBillboard->SetLocalMatrix(scaling * m_BaseMatrix);
}

void OceanSunRay::Render()
{
    IDirect3DDevice9* pDevice = GetRenderDevice()->GetDevice();
    for (unsigned i = 0; i < m_pBillboard->GetMeshCount(); ++i)
        m_pBillboard->RenderMesh(pDevice, i);
}

void OceanSunRay::SetPosition(const D3DXVECTOR3& position)
{
    // Only the translation row changes; the next Update rebuilds the local matrix from it.
    m_BaseMatrix._41 = position.x;
    m_BaseMatrix._42 = position.y;
    m_BaseMatrix._43 = position.z;
}

void OceanSunRay::Restart(float showTime)
{
    m_fShowTime = showTime;
    // Zero alpha hides a reused ray until its next Update, instead of showing its last opacity at
    // the new place.
    if (m_pMaterial)
        m_pMaterial->GetProjectionMap().SetAlphaFactor(0);
    m_bFinished = false;
    m_fNoiseOffset = RandomNoiseOffset();
    // Both clocks restart, so the fade-in begins at 0 and the out-of-view check does not count
    // time from the ray's earlier life.
    m_LifeTimer.Reset(0.0f);
    m_OutOfViewTimer.Reset(0.0f);
}
