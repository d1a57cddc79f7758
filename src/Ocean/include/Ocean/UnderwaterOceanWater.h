#pragma once
// The scene's "Ocean01" as the animated water surface seen from below: the
// object leaves the scene, its first mesh carries an FFT surface drawn with
// the ocean material, and every value of both is a tuning value under one
// prefix, changeable while the program runs.
//
//   UnderwaterOceanWater water;                  // a member of the application
//   water.Init(&tuning, &scene);                 // after the scene file loaded
//   each frame, fog states set and camera active: water.Render();
//
// Shape values (height, radii, chopping, speed) reach the surface at once;
// spectrum values (size, amplitude, wind, frequency) mark a rebuild that the
// next Render or Update carries out, once however many changed. Without
// "Ocean01" Init returns false and nothing is drawn. The scene keeps owning
// the removed object: Init again before the scene goes. The tuning handlers
// hold this object, which must outlive them. Main thread only.

#include "Ocean/OceanMaterial.h"

#include "Platform/LocalTimer.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <memory>
#include <string>

class CFFTWater;
class Mesh;
class RenderDevice;
class Scene;
class TuningControl;

class UnderwaterOceanWater
{
public:
    UnderwaterOceanWater();
    ~UnderwaterOceanWater();
    UnderwaterOceanWater(const UnderwaterOceanWater&) = delete;
    UnderwaterOceanWater& operator=(const UnderwaterOceanWater&) = delete;

    // Binds the tuning values under "Water", takes "Ocean01" out of the
    // scene, builds the surface and compiles the effect with its textures.
    // False, after the tuning values are bound, when the scene has no
    // "Ocean01".
    bool Init(TuningControl* pTuning, Scene* pScene);
    void RegisterTuningValues(TuningControl* pTuning, const std::string& prefix);
    // Keeps "Ocean01"'s first mesh and world matrix and removes the object
    // from the scene; false when there is none.
    bool TakeOceanObject(Scene* pScene);
    // A new surface from the current values (none without the ocean mesh).
    void CreateWater();
    // The shape values to the surface.
    void ApplyWaterParameters();
    // Compiles the effect again and reloads its textures.
    void ReloadMaterial();

    // Rebuilds when pending, advances the surface, updates the material and
    // draws every pass.
    void Render();
    // Rebuilds when pending and advances the surface, without drawing.
    void Update();
    // Camera, fog and bump scrolling to the material; nothing without a
    // current camera.
    void UpdateMaterial();
    // The surface once more with the "specular" technique and black fog.
    void RenderSpecular();

    // Tuning handlers. With bRebuildNow the surface is rebuilt at once
    // instead of at the next frame.
    void SetWaterSize(unsigned long size, bool bRebuildNow);
    void SetWaterHeight(float height);
    void SetStabRadii(float minimum, float maximum);
    void SetChopping(float chopping);
    void SetWaterSpeed(float speed);
    void SetWaterAmplitude(float amplitude, bool bRebuildNow);
    void SetWindVector(float x, float y, bool bRebuildNow);
    void SetWaterFrequency(float frequency, bool bRebuildNow);
    void SetBumpDispl1Speed(float x, float y);
    void SetBumpDispl2Speed(float x, float y);
    void SetBumpDispl3Speed(float x, float y);
    // A one-shot switch: the value goes back to 0 at once; above 0.5 the
    // surface's spectrum is written to the file.
    void SaveSpectrumFile(TuningControl* pTuning, const std::string& key, const std::string& fileName, float value);

    const std::shared_ptr<CFFTWater>& GetWater() const { return m_pWater; }
    OceanMaterial& GetMaterial() { return m_Material; }
    CTimer& GetTimer() { return m_Timer; }
    bool IsRebuildPending() const { return m_bRebuildPending; }
    const Mesh* GetOceanMesh() const { return m_pOceanMesh; }
    const D3DXMATRIX& GetWorldMatrix() const { return m_WorldMatrix; }
    const std::string& GetSpectrumFileName() const { return m_strSpectrumFileName; }

private:
    void RebuildWhenPending();
    void MarkRebuild(bool bRebuildNow);
    // The material's passes over the surface.
    void DrawPasses();
    void ReleaseTextures();

    std::shared_ptr<CFFTWater> m_pWater;
    RenderDevice* m_pRenderDevice = nullptr;
    OceanMaterial m_Material;
    bool m_bRebuildPending = true;
    std::string m_strSpectrumFileName;
    D3DXMATRIX m_WorldMatrix;
    Mesh* m_pOceanMesh = nullptr;
    CLocalTimer m_Timer;
    D3DXVECTOR2 m_BumpSpeeds[3];
    unsigned long m_nWaterSize = 0;
    float m_fWaterHeight = 0.0f;
    float m_fMinStabRadius = 0.0f;
    float m_fMaxStabRadius = 0.0f;
    float m_fChopping = 0.0f;
    float m_fWaterSpeed = 0.0f;
    float m_fWaterAmplitude = 0.0f;
    D3DXVECTOR2 m_WindVector;
    float m_fWaterFrequency = 0.0f;

    // Loaded here; the material only points at them.
    IDirect3DCubeTexture9* m_pEnvironmentTexture = nullptr;
    IDirect3DCubeTexture9* m_pSpecularTexture = nullptr;
    IDirect3DTexture9* m_pBumpTexture = nullptr;
};
