#pragma once
// The pool of sun rays: Init takes the scene's "bb_Ray" billboards as the
// rays' template (their materials become caustic projections, the
// billboards themselves are hidden) and binds the ray values under
// prefix + ".SunRays"; Update keeps the tuned number of rays active (at
// most 1000), each started at a random spot ahead of the camera at the
// template's height.
//
//   rays.Init(&scene, nullptr, &tuning, "Caustic");
//   rays.Update(scene.GetCurrentCamera());           // once a frame
//   for (auto& pRay : rays.GetActiveRays()) pRay->Render();
//
// A scene without a "bb_Ray" geometry object starts no rays. Finished rays
// wait in the free list for reuse. The rays hang under the template's
// parent: Clear them (or Init again) before that scene goes. The tuning
// handlers hold this object: it must outlive the tree's handlers. Main
// thread only.

#include <list>
#include <memory>
#include <string>

class Camera;
class GeomObject;
class OceanSunRay;
class Scene;
class TuningControl;

class OceanSunRaySystem
{
public:
    using RayList = std::list<std::shared_ptr<OceanSunRay>>;

    OceanSunRaySystem();
    ~OceanSunRaySystem();

    void Init(Scene* pScene, void* pUnused, TuningControl* pTuning, const std::string& prefix);
    void Update(Camera* pCamera);
    void Render();
    // Frees every ray and forgets the template.
    void Clear();

    const RayList& GetActiveRays() const { return m_ActiveRays; }
    const RayList& GetFreeRays() const { return m_FreeRays; }
    GeomObject* GetTemplate() const { return m_pTemplate; }

    // Tuning handlers.
    void SetNumSunRays(unsigned count) { m_nRayCount = count; }
    void SetAppearArea(float width, float minDistance, float maxDistance);
    void SetShowTime(float from, float to);

private:
    void PlaceRay(OceanSunRay& ray, Camera& camera);

    GeomObject* m_pTemplate = nullptr;
    RayList m_ActiveRays;
    RayList m_FreeRays;
    float m_fShowTimeFrom = 2.0f;
    float m_fShowTimeTo = 4.0f;
    float m_fAppearAreaWidth = 250.0f;
    float m_fAppearMinDistance = 200.0f;
    float m_fAppearMaxDistance = 500.0f;
    unsigned m_nRayCount = 0;
};
