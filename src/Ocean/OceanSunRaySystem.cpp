/*
 * Keeps a pool of sun rays cloned from a template object found in the scene and keeps the active
 * count up to the tuned number. Init prepares every object matching the ray pattern and keeps the
 * last one as the template, then registers tuning values whose handlers set the count, the
 * appearance area, the show-time range and the settings shared by all rays. Each Update advances
 * the active rays, moves finished ones to a free list, and starts new or reused rays at random
 * places ahead of the camera. Render draws every active ray.
 */
#include "Ocean/OceanSunRaySystem.h"

#include "Graphics/Mesh.h"
#include "Ocean/CausticProjection.h"
#include "Ocean/OceanSunRay.h"
#include "Platform/MathUtils.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/LightManager.h"
#include "SceneGraph/Scene.h"
#include "Tuning/TuningControl.h"

#include <cstdlib>

namespace
{
// Every ray is drawn every frame; a thousand fill the appearance area many
// times over (the shipped file keeps 30).
const int kMostSunRays = 1000;

float RandomUnit()
{
    return static_cast<float>(rand()) / 32767.0f;
}
} // namespace

OceanSunRaySystem::OceanSunRaySystem() = default;

OceanSunRaySystem::~OceanSunRaySystem() = default;

// Drops the pool's shared pointers; a ray is destroyed, along with its clone, once no other owner
// holds it. The template is only forgotten, not deleted.
void OceanSunRaySystem::Clear()
{
    m_ActiveRays.clear();
    m_FreeRays.clear();
    m_pTemplate = nullptr;
}

void OceanSunRaySystem::Init(Scene* pScene, void*, TuningControl* pTuning, const std::string& prefix)
{
    // Starting from an empty pool keeps rays cloned from an earlier template from being reused.
    Clear();
    SetCausticProjectorCamera(*pScene);
    const auto& lights = pScene->GetLightManager()->GetLights();
    Light* pFirstLight = lights.empty() ? nullptr : lights.front();

    // When several objects match, each one is prepared and the last one visited becomes the
    // template.
    pScene->ForEachObjectMatching("bb_Ray.*", [&](Object* pObject) {
        if (!pObject || pObject->GetObjectType() != Object::OBJECT_GEOMETRY)
            return;
        GeomObject* pRay = static_cast<GeomObject*>(pObject);
        // The sun is off while a ray draws; without a light there is none to exclude.
        if (pFirstLight)
            pRay->AddExcludedLight(pFirstLight);
        // Result = 2 x source x destination: the ray modulates what lies behind it.
        pRay->SetSrcBlendDestColor();
        pRay->SetDestBlendSrcColor();
        pRay->SetAmbient(D3DCOLOR_ARGB(255, 255, 255, 255));
        for (unsigned i = 0; i < pRay->GetMeshCount(); ++i)
        {
            if (Material* pMaterial = pRay->GetMesh(i)->GetMaterial())
                ConvertMaterialToCaustic(*pMaterial, *pTuning, prefix);
        }
        // The template itself is hidden; only its clones, which the ray constructor makes visible,
        // are drawn.
        pRay->SetVisible(false, true);
        m_pTemplate = pRay;
    });

    const std::string s = prefix + ".SunRays";
    // Each value is registered with its default so the editor lists it; the handlers below carry
    // edits into this system and into the settings shared by the rays.
    pTuning->GetValuePtrWithDefault(s + ".NumSunRays", 20.0f);
    pTuning->GetValuePtrWithDefault(s + ".AppearAreaWidth", 250.0f);
    pTuning->GetValuePtrWithDefault(s + ".AppearMinDistance", 200.0f);
    pTuning->GetValuePtrWithDefault(s + ".AppearMaxDistance", 500.0f);
    pTuning->GetValuePtrWithDefault(s + ".ShowTimeFrom", 2.0f);
    pTuning->GetValuePtrWithDefault(s + ".ShowTimeTo", 4.0f);
    pTuning->GetValuePtrWithDefault(s + ".FadeTime", 0.5f);
    pTuning->GetValuePtrWithDefault(s + ".MaxOpacity", 1.0f);
    pTuning->GetValuePtrWithDefault(s + ".NoiseScale.Frequency", 2.0f);
    pTuning->GetValuePtrWithDefault(s + ".NoiseScale.Strength", 0.1f);

    pTuning->AddChangeHandler(s + ".NumSunRays", [this](float count) {
        // The value is clamped to 0..kMostSunRays before it becomes a count: 2500 becomes 1000 and
        // a negative value becomes 0.
        SetNumSunRays(static_cast<unsigned>(TruncateToRange(count, 0, kMostSunRays)));
    });
    pTuning->AddChangeHandler3(
        s + ".AppearAreaWidth", s + ".AppearMinDistance", s + ".AppearMaxDistance",
        [this](float width, float minDistance, float maxDistance) { SetAppearArea(width, minDistance, maxDistance); });
    pTuning->AddChangeHandler2(s + ".ShowTimeFrom", s + ".ShowTimeTo",
                               [this](float from, float to) { SetShowTime(from, to); });
    // Fade time, opacity and noise are shared by every ray, so these handlers write the ray file's
    // globals directly.
    pTuning->AddChangeHandler(s + ".FadeTime", SetSunRayFadeTime);
    pTuning->AddChangeHandler(s + ".MaxOpacity", SetSunRayMaxOpacity);
    pTuning->AddChangeHandler2(s + ".NoiseScale.Frequency", s + ".NoiseScale.Strength", SetSunRayNoiseScale);
}

void OceanSunRaySystem::SetAppearArea(float width, float minDistance, float maxDistance)
{
    m_fAppearAreaWidth = width;
    m_fAppearMinDistance = minDistance;
    m_fAppearMaxDistance = maxDistance;
}

void OceanSunRaySystem::SetShowTime(float from, float to)
{
    m_fShowTimeFrom = from;
    m_fShowTimeTo = to;
}

void OceanSunRaySystem::Update(Camera* pCamera)
{
    // Finished rays move to the free list in the same pass; erase returns the next iterator, so no
    // ray is skipped.
    for (auto it = m_ActiveRays.begin(); it != m_ActiveRays.end();)
    {
        (*it)->Update();
        if ((*it)->IsFinished())
        {
            m_FreeRays.push_back(*it);
            it = m_ActiveRays.erase(it);
        }
        else
        {
            ++it;
        }
    }
    // Without a template or a camera to place them by, no ray starts.
    if (!m_pTemplate || !pCamera)
        return;
    // This loop only adds rays. Lowering the count leaves the surplus rays running until each
    // finishes and goes to the free list.
    while (m_ActiveRays.size() < m_nRayCount)
    {
        // Uniform between the two show times: from 2, to 4 and a draw of 0.5 give 3 seconds.
        const float showTime = m_fShowTimeFrom + RandomUnit() * (m_fShowTimeTo - m_fShowTimeFrom);
        // A new ray is cloned only when the free list is empty, so the number ever made stays at
        // the highest active count.
        if (m_FreeRays.empty())
        {
            m_ActiveRays.push_back(std::make_shared<OceanSunRay>(m_pTemplate, showTime));
        }
        else
        {
            // Reuse takes the most recently freed ray.
            m_ActiveRays.push_back(m_FreeRays.back());
            m_FreeRays.pop_back();
            m_ActiveRays.back()->Restart(showTime);
        }
        // Every started ray, new or reused, is placed before it is first drawn.
        PlaceRay(*m_ActiveRays.back(), *pCamera);
    }
}

void OceanSunRaySystem::PlaceRay(OceanSunRay& ray, Camera& camera)
{
    // The lateral offset falls in -width/2..width/2 and the distance between the minimum and
    // maximum; with width 250, a draw of 0 gives -125.
    const float lateral = -m_fAppearAreaWidth / 2.0f + RandomUnit() * m_fAppearAreaWidth;
    const float distance = m_fAppearMinDistance + RandomUnit() * (m_fAppearMaxDistance - m_fAppearMinDistance);
    const D3DXVECTOR3 eye = camera.GetWorldPosition();
    // The view matrix is refreshed first so it matches the camera's current pose.
    camera.UpdateView();
    const D3DXMATRIX& view = camera.GetViewMatrix();
    // The third column: the viewing direction in world space, its vertical
    // part dropped without renormalising.
    const float fx = view._13;
    const float fy = view._23;
    // (fx, fy) steps forward and (fy, -fx) steps sideways at right angles to it. Looking along +x
    // (fx 1, fy 0), lateral 50 and distance 300 give eye.x + 300 and eye.y - 50. A pitched camera
    // shortens (fx, fy), so rays land nearer than the minimum distance. The height comes from the
    // template.
    ray.SetPosition(D3DXVECTOR3(eye.x + fy * lateral + fx * distance, eye.y - fx * lateral + fy * distance,
                                m_pTemplate->GetWorldPosition().z));
}

void OceanSunRaySystem::Render()
{
    // Every active ray is drawn, including those that are fading or at opacity 0.
    for (const auto& pRay : m_ActiveRays)
        pRay->Render();
}
