#pragma once
// One shaft of sunlight under the water: a clone of a scene "bb_Ray"
// billboard with a material of its own, whose opacity fades in, holds and
// fades out over the ray's show time while its size pulses with noise.
//
//   auto pRay = std::make_shared<OceanSunRay>(pTemplate, 1.5f);
//   pRay->SetPosition(position);
//   pRay->Update();   // once a frame
//   pRay->Render();
//
// The clone hangs under the template's parent (unregistered with the scene);
// the ray owns the clone, its children and the material and frees them,
// taking the clone off its parent: a ray must go before the scene that holds
// its template. The fade time, maximum opacity and pulse are shared by all
// rays (the Set functions below). Main thread only.

#include "Platform/LocalTimer.h"

#include <d3dx9.h>

#include <memory>

class GeomObject;
class Material;

class OceanSunRay
{
public:
    OceanSunRay(GeomObject* pTemplate, float showTime);
    ~OceanSunRay();
    OceanSunRay(const OceanSunRay&) = delete;
    OceanSunRay& operator=(const OceanSunRay&) = delete;

    // Opacity and size for this frame; finished once the show time has
    // passed in view, or after more than 0.1 s out of view.
    void Update();
    // Every mesh of the billboard, in mesh order.
    void Render();
    bool IsFinished() const { return m_bFinished; }
    // The translation row of the matrix the pulse scales.
    void SetPosition(const D3DXVECTOR3& position);
    // A finished ray shown again: new show time and noise offset, alpha 0,
    // both timers from 0.
    void Restart(float showTime);

    GeomObject* GetBillboard() const { return m_pBillboard; }
    Material* GetMaterial() const { return m_pMaterial.get(); }
    float GetShowTime() const { return m_fShowTime; }

private:
    CLocalTimer m_LifeTimer;
    GeomObject* m_pBillboard;
    std::unique_ptr<Material> m_pMaterial;
    float m_fShowTime;
    bool m_bFinished = false;
    CLocalTimer m_OutOfViewTimer;
    float m_fNoiseOffset;
    D3DXMATRIX m_BaseMatrix;
};

// Values shared by all rays, bound to the tuning tree by the ray system.
void SetSunRayFadeTime(float fadeTime);
void SetSunRayMaxOpacity(float maxOpacity);
void SetSunRayNoiseScale(float frequency, float strength);
