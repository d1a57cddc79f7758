/*
 * Draws the ocean surface with an FFT water grid and an effect material. Init registers tuning
 * values, takes the scene's ocean mesh out of the scene and builds the water on it. Each Render
 * runs Update, which carries out any rebuild that tuning edits marked and advances the water, then
 * feeds camera, fog and bump scroll to the material and draws every effect pass. Size, amplitude,
 * frequency and wind feed the spectrum and need a new water object; height, stab radii, chopping
 * and speed are pushed into the existing one.
 */
#include "Ocean/UnderwaterOceanWater.h"

#include "Graphics/Material.h"
#include "Graphics/Mesh.h"
#include "Ocean/FFTWater.h"
#include "Ocean/FFTWaterSpectrum.h"
#include "Platform/LogFile.h"
#include "Platform/MathUtils.h"
#include "Platform/SafeRelease.h"
#include "Platform/Timer.h"
#include "Render/DXUtil.h"
#include "Render/RenderDevice.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "Text/DebugInfo.h"
#include "Tuning/TuningControl.h"

#include <climits>
#include <cstring>

namespace
{
const char* const kOceanObjectName = "Ocean01";
} // namespace

UnderwaterOceanWater::UnderwaterOceanWater()
    : m_strSpectrumFileName("WaterGeomSpectrum.bin"), m_Timer(1.0f, 0.0f, GetGlobalTimer()), m_WindVector(0.0f, 0.0f)
{
    D3DXMatrixIdentity(&m_WorldMatrix);
    // Bump speeds start at zero, so the bump layers stay still until tuning sets them.
    for (D3DXVECTOR2& speed : m_BumpSpeeds)
        speed = D3DXVECTOR2(0.0f, 0.0f);
}

UnderwaterOceanWater::~UnderwaterOceanWater()
{
    // Only the textures this class created are released; the diffuse texture belongs to the ocean
    // mesh's material.
    ReleaseTextures();
}

bool UnderwaterOceanWater::Init(TuningControl* pTuning, Scene* pScene)
{
    m_pRenderDevice = GetRenderDevice();
    // Handlers are registered before the ocean object is looked up, so they exist even when Init
    // fails; the setters then only store their values.
    RegisterTuningValues(pTuning, "Water");
    if (!TakeOceanObject(pScene))
        return false;
    // The material reload reads the ocean mesh taken just above, for its diffuse texture.
    CreateWater();
    ReloadMaterial();
    return true;
}

void UnderwaterOceanWater::RegisterTuningValues(TuningControl* pTuning, const std::string& prefix)
{
    const std::string geom = prefix + ".Geom.";
    pTuning->GetValuePtrWithDefault(geom + "WaterSize", 64.0f);
    pTuning->GetValuePtrWithDefault(geom + "WaterHeight", 0.2f);
    pTuning->GetValuePtrWithDefault(geom + "MinStabRadius", 2000.0f);
    pTuning->GetValuePtrWithDefault(geom + "MaxStabRadius", 5000.0f);
    pTuning->GetValuePtrWithDefault(geom + "Chopping", 0.00015f);
    pTuning->GetValuePtrWithDefault(geom + "WaterSpeed", 2.0f);
    pTuning->GetValuePtrWithDefault(geom + "WaterAmplitude", 0.0025f);
    pTuning->GetValuePtrWithDefault(geom + "WaterWindVector.x", 5.0f);
    pTuning->GetValuePtrWithDefault(geom + "WaterWindVector.y", 1.0f);
    pTuning->GetValuePtrWithDefault(geom + "WaterFrequency", 120.0f);

    // Edits in the tuning editor mark a rebuild; the frame carries it out.
    pTuning->AddChangeHandler(geom + "WaterHeight", [this](float height) { SetWaterHeight(height); });
    pTuning->AddChangeHandler2(geom + "MinStabRadius", geom + "MaxStabRadius",
                               [this](float minimum, float maximum) { SetStabRadii(minimum, maximum); });
    // Height, stab radii, chopping and speed go straight into the existing water. The spectrum
    // values below only mark a rebuild, since InitSpectrum reads them when the water is built.
    pTuning->AddChangeHandler(geom + "Chopping", [this](float chopping) { SetChopping(chopping); });
    pTuning->AddChangeHandler(geom + "WaterSpeed", [this](float speed) { SetWaterSpeed(speed); });
    // The size is truncated to a whole grid count, so 64.9 becomes 64.
    pTuning->AddChangeHandler(geom + "WaterSize",
                              [this](float size) { SetWaterSize(static_cast<unsigned long>(size), false); });
    pTuning->AddChangeHandler(geom + "WaterAmplitude",
                              [this](float amplitude) { SetWaterAmplitude(amplitude, false); });
    pTuning->AddChangeHandler(geom + "WaterFrequency",
                              [this](float frequency) { SetWaterFrequency(frequency, false); });
    pTuning->AddChangeHandler2(geom + "WaterWindVector.x", geom + "WaterWindVector.y",
                               [this](float x, float y) { SetWindVector(x, y, false); });
    // The key and file name are copied into the handler, so it keeps working after this method
    // returns and is unaffected by later changes to the member.
    const std::string saveKey = geom + "SaveSpectrumFile";
    const std::string fileName = m_strSpectrumFileName;
    pTuning->AddChangeHandler(saveKey, [this, pTuning, saveKey, fileName](float value) {
        SaveSpectrumFile(pTuning, saveKey, fileName, value);
    });

    const std::string material = prefix + ".Material.";
    pTuning->GetValuePtrWithDefault(material + "Bump.Tile", 3.0f);
    pTuning->GetValuePtrWithDefault(material + "Bump.Displ1.x", 0.01f);
    pTuning->GetValuePtrWithDefault(material + "Bump.Displ1.y", 0.0f);
    pTuning->GetValuePtrWithDefault(material + "Bump.Displ2.x", -0.01f);
    pTuning->GetValuePtrWithDefault(material + "Bump.Displ2.y", 0.0f);
    pTuning->GetValuePtrWithDefault(material + "Bump.Displ3.x", 0.01f);
    pTuning->GetValuePtrWithDefault(material + "Bump.Displ3.y", 0.01f);
    pTuning->GetValuePtrWithDefault(material + "Bump.Level", 0.2f);
    pTuning->GetValuePtrWithDefault(material + "SpecularLevel", 2.0f);
    pTuning->GetValuePtrWithDefault(material + "RefractionFactor", 0.97f);

    // Material values go to the effect material at once; none of them needs a rebuild.
    pTuning->AddChangeHandler(material + "Bump.Tile", [this](float tile) { m_Material.SetBumpTexCoordTile(tile); });
    pTuning->AddChangeHandler2(material + "Bump.Displ1.x", material + "Bump.Displ1.y",
                               [this](float x, float y) { SetBumpDispl1Speed(x, y); });
    pTuning->AddChangeHandler2(material + "Bump.Displ2.x", material + "Bump.Displ2.y",
                               [this](float x, float y) { SetBumpDispl2Speed(x, y); });
    pTuning->AddChangeHandler2(material + "Bump.Displ3.x", material + "Bump.Displ3.y",
                               [this](float x, float y) { SetBumpDispl3Speed(x, y); });
    pTuning->AddChangeHandler(material + "Bump.Level", [this](float level) { m_Material.SetBumpLevel(level); });
    pTuning->AddChangeHandler(material + "SpecularLevel", [this](float level) { m_Material.SetSpecularLevel(level); });
    pTuning->AddChangeHandler(material + "RefractionFactor",
                              [this](float factor) { m_Material.SetRefractionFactor(factor); });

    pTuning->AddChangeHandler(prefix + ".UseTechnique", [this](float index) {
        // Indices below the list, like those past it, choose no technique.
        const int nTechnique = TruncateToRange(index, -1, INT_MAX);
        if (nTechnique >= 0)
            m_Material.SetTechnique(static_cast<unsigned>(nTechnique));
    });
}

bool UnderwaterOceanWater::TakeOceanObject(Scene* pScene)
{
    GeomObject* pOcean = pScene->GetGeomObject(kOceanObjectName);
    if (!pOcean || pOcean->GetMeshCount() == 0)
    {
        LogPrintf(&g_MainLog, "FAILED to get geom object %s from scene\n", kOceanObjectName);
        return false;
    }
    // Only mesh 0 is used; extra meshes are logged and ignored.
    if (pOcean->GetMeshCount() > 1)
        LogPrintf(&g_MainLog, "WARNING: Object %s have more than one meshes\n", kOceanObjectName);
    m_pOceanMesh = pOcean->GetMesh(0);
    // The world matrix is copied before the object leaves the scene; the water and the material
    // use this copy from then on.
    m_WorldMatrix = pOcean->GetWorldMatrix();
    pScene->RemoveObject(pOcean);
    return true;
}

void UnderwaterOceanWater::CreateWater()
{
    if (!m_pOceanMesh)
        return;
    // Each build makes a fresh water object at the current size and replaces the shared pointer to
    // the previous one.
    m_pWater = std::make_shared<CFFTWater>(m_pRenderDevice, static_cast<int>(m_nWaterSize));
    m_pWater->SetWorldMatrix(m_WorldMatrix);
    m_pWater->SetMesh(m_pOceanMesh);
    // The spectrum is built from amplitude, frequency, wind and the file name. The other
    // parameters are applied after it, and a first Update runs before any Render.
    m_pWater->InitSpectrum(m_fWaterAmplitude, m_fWaterFrequency, m_WindVector, m_strSpectrumFileName);
    ApplyWaterParameters();
    m_pWater->Update();
}

void UnderwaterOceanWater::ApplyWaterParameters()
{
    // Before the water exists, or after a failed Init, the values are only kept in members;
    // CreateWater applies them later.
    if (!m_pWater)
        return;
    m_pWater->SetHeightScale(m_fWaterHeight);
    m_pWater->SetMinStabRadius(m_fMinStabRadius);
    m_pWater->SetMaxStabRadius(m_fMaxStabRadius);
    m_pWater->SetChoppiness(m_fChopping);
    m_pWater->SetSpeed(m_fWaterSpeed);
}

void UnderwaterOceanWater::ReloadMaterial()
{
    // The old textures are released before new ones are created, so repeated reloads do not pile
    // them up.
    m_Material.LoadEffect();
    ReleaseTextures();
    IDirect3DTexture9* pDiffuse = nullptr;
    // The diffuse texture is borrowed from the first frame of the ocean mesh's own diffuse map, or
    // left null when there is none.
    if (Material* pMaterial = m_pOceanMesh ? m_pOceanMesh->GetMaterial() : nullptr)
    {
        const auto& frames = pMaterial->GetDiffuseMap().GetTextureList();
        if (!frames.empty())
            pDiffuse = frames.front();
    }
    m_pEnvironmentTexture = DXUtil::CreateCubeTextureFromStorage("Environment.dds");
    m_pSpecularTexture = DXUtil::CreateCubeTextureFromStorage("Specular.dds");
    m_pBumpTexture = DXUtil::CreateTextureFromStorage("Bump.dds");
    m_Material.SetDiffuseTexture(pDiffuse);
    m_Material.SetEnvironmentTexture(m_pEnvironmentTexture);
    m_Material.SetSpecularTexture(m_pSpecularTexture);
    m_Material.SetBumpTexture(m_pBumpTexture);
}

void UnderwaterOceanWater::ReleaseTextures()
{
    // The material must not point at what is released here.
    m_Material.SetEnvironmentTexture(nullptr);
    m_Material.SetSpecularTexture(nullptr);
    m_Material.SetBumpTexture(nullptr);
    SafeRelease(m_pEnvironmentTexture);
    SafeRelease(m_pSpecularTexture);
    SafeRelease(m_pBumpTexture);
}

void UnderwaterOceanWater::RebuildWhenPending()
{
    // However many edits arrive in one frame, the water is rebuilt only once.
    if (!m_bRebuildPending)
        return;
    CreateWater();
    m_bRebuildPending = false;
}

void UnderwaterOceanWater::Update()
{
    // Without the ocean object (a failed Init) there is no water.
    if (!m_pOceanMesh)
        return;
    RebuildWhenPending();
    // m_pWater exists whenever m_pOceanMesh does, since Init builds it right after taking the
    // mesh.
    m_pWater->Update();
}

void UnderwaterOceanWater::Render()
{
    if (!m_pOceanMesh)
        return;
    // Render advances the water itself, so each rendered frame steps the simulation once and
    // applies any pending rebuild first.
    Update();
    UpdateMaterial();
    DrawPasses();
}

void UnderwaterOceanWater::DrawPasses()
{
    IDirect3DDevice9* pDevice = m_pRenderDevice->GetDevice();
    const UINT passes = m_Material.Begin();
    for (UINT i = 0; i < passes; ++i)
    {
        // Each pass sets the water's vertex format and unbinds any vertex shader before the
        // effect's pass begins.
        pDevice->SetFVF(m_pWater->GetFVF());
        pDevice->SetVertexShader(nullptr);
        m_Material.BeginPass(i);
        m_pWater->Render();
        m_Material.EndPass();
    }
    m_Material.End();
}

void UnderwaterOceanWater::UpdateMaterial()
{
    Camera* pCamera = GetCurrentCamera();
    if (!pCamera)
        return;
    const D3DXVECTOR3 eye = pCamera->GetWorldPosition();
    m_Material.SetEyePosition(eye.x, eye.y, eye.z);
    m_Material.SetWorldMatrix(m_WorldMatrix);
    // Row-vector order: world, then view, then projection.
    const D3DXMATRIX worldViewProjection = m_WorldMatrix * pCamera->GetViewMatrix() * pCamera->GetProjectionMatrix();
    m_Material.SetWorldViewProjectionMatrix(worldViewProjection);

    const D3DCOLOR fog = m_pRenderDevice->GetRenderState(D3DRS_FOGCOLOR);
    const float kByteToUnit = 0.003921569f;
    // The fog render state packs ARGB bytes: red in bits 16 to 23, green 8 to 15, blue 0 to 7 and
    // alpha 24 to 31. Each is scaled to 0..1, so 0xFF gives 1 and 0x80 about 0.502.
    m_Material.SetFogColor(((fog >> 16) & 0xFF) * kByteToUnit, ((fog >> 8) & 0xFF) * kByteToUnit,
                           (fog & 0xFF) * kByteToUnit, ((fog >> 24) & 0xFF) * kByteToUnit);
    const DWORD densityBits = m_pRenderDevice->GetRenderState(D3DRS_FOGDENSITY);
    float density;
    // Direct3D keeps fog density as a float's bits in a DWORD; copying the bits recovers the
    // float. The effect receives its square, so 0.02 is sent as 0.0004.
    memcpy(&density, &densityBits, sizeof(density));
    m_Material.SetFogDensity2(density * density);

    const double t = m_Timer.GetTime();
    // Each layer scrolls at its tuned speed times the elapsed time: a speed of 0.01 after 50 s
    // gives 0.5.
    const auto displacement = [&](int layer, float& x, float& y) {
        x = static_cast<float>(m_BumpSpeeds[layer].x * t);
        y = static_cast<float>(m_BumpSpeeds[layer].y * t);
    };
    float x, y;
    displacement(0, x, y);
    m_Material.SetBumpTexCoordDispl1(x, y, 0.0f, 0.0f);
    displacement(1, x, y);
    m_Material.SetBumpTexCoordDispl2(x, y, 0.0f, 0.0f);
    displacement(2, x, y);
    m_Material.SetBumpTexCoordDispl3(x, y, 0.0f, 0.0f);
}

void UnderwaterOceanWater::RenderSpecular()
{
    if (!m_pWater)
        return;
    const unsigned chosen = m_Material.GetTechnique();
    const unsigned applied = m_Material.GetAppliedTechnique();
    // Technique 2 and black fog are used for this pass only; UpdateMaterial sets the fog again on
    // the next Render.
    m_Material.SetTechnique(2);
    m_Material.SetFogColor(0.0f, 0.0f, 0.0f, 0.0f);
    DrawPasses();
    // A chosen index the effect lacks never reached it: the effect goes
    // back to what it drew with, the choice stays for a reload.
    m_Material.SetTechnique(applied);
    m_Material.SetTechnique(chosen);
}

void UnderwaterOceanWater::MarkRebuild(bool bRebuildNow)
{
    // Builds at once; otherwise the next Update builds, taking in every edit made since.
    if (bRebuildNow)
        CreateWater();
    else
        m_bRebuildPending = true;
}

void UnderwaterOceanWater::SetWaterSize(unsigned long size, bool bRebuildNow)
{
    m_nWaterSize = size;
    MarkRebuild(bRebuildNow);
}

void UnderwaterOceanWater::SetWaterHeight(float height)
{
    m_fWaterHeight = height;
    ApplyWaterParameters();
}

void UnderwaterOceanWater::SetStabRadii(float minimum, float maximum)
{
    m_fMinStabRadius = minimum;
    m_fMaxStabRadius = maximum;
    ApplyWaterParameters();
}

void UnderwaterOceanWater::SetChopping(float chopping)
{
    m_fChopping = chopping;
    ApplyWaterParameters();
}

void UnderwaterOceanWater::SetWaterSpeed(float speed)
{
    m_fWaterSpeed = speed;
    ApplyWaterParameters();
}

void UnderwaterOceanWater::SetWaterAmplitude(float amplitude, bool bRebuildNow)
{
    m_fWaterAmplitude = amplitude;
    MarkRebuild(bRebuildNow);
}

void UnderwaterOceanWater::SetWindVector(float x, float y, bool bRebuildNow)
{
    m_WindVector = D3DXVECTOR2(x, y);
    MarkRebuild(bRebuildNow);
}

void UnderwaterOceanWater::SetWaterFrequency(float frequency, bool bRebuildNow)
{
    m_fWaterFrequency = frequency;
    MarkRebuild(bRebuildNow);
}

void UnderwaterOceanWater::SetBumpDispl1Speed(float x, float y)
{
    // Layer 0 feeds SetBumpTexCoordDispl1 in UpdateMaterial, and layers 1 and 2 feed Displ2 and
    // Displ3.
    m_BumpSpeeds[0] = D3DXVECTOR2(x, y);
}

void UnderwaterOceanWater::SetBumpDispl2Speed(float x, float y)
{
    m_BumpSpeeds[1] = D3DXVECTOR2(x, y);
}

void UnderwaterOceanWater::SetBumpDispl3Speed(float x, float y)
{
    m_BumpSpeeds[2] = D3DXVECTOR2(x, y);
}

void UnderwaterOceanWater::SaveSpectrumFile(TuningControl* pTuning, const std::string& key, const std::string& fileName,
                                            float value)
{
    // Back to 0 without running handlers: the switch fires once per edit.
    *pTuning->GetValuePtrWithDefault(key, 0.0f) = 0.0f;
    // Values of 0.5 or less save nothing, nor does a missing water object; the switch has already
    // been cleared either way.
    if (value <= 0.5f || !m_pWater)
        return;
    if (m_pWater->GetSpectrum()->SaveSpectrum(fileName))
        GetDebugInfo()->ShowMessage(5.0f, "Spectrum file %s saved", fileName.c_str());
}
