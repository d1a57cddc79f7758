/*
 * Sets up and runs the velunar pod and the look of the scene. InitVelunars creates the group with
 * counts tuned per graphics quality, adds skins and the cylinder obstacle, pre-runs the swim and
 * gives the velunars' positions to the camera controller. UpdateVelunars steps the group and keeps
 * the static camera's cylinder under the camera. InitLights, InitMaterialEffectValues and
 * InitCaustics tie tuning keys in m_Tuning to lights, velunar materials and projected caustics
 * through change handlers. ToggleHighQualityEffects swaps the materials' effect patterns, carries
 * chosen effect values across, and then reruns every handler.
 */
#include "Product/VelunarsApp.h"

#include "Effects/EffectVariable.h"
#include "Effects/Technique.h"
#include "Graphics/Material.h"
#include "Graphics/ProjectionMap.h"
#include "Platform/FormatString.h"
#include "Platform/LogFile.h"
#include "Platform/MathUtils.h"
#include "Product/FixedSteps.h"
#include "Product/VelunarGroup.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Light.h"
#include "SceneGraph/Scene.h"

#include "TuningBindings.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <regex>
#include <set>

// The velunar pod, its lights, material effect values and caustics.

namespace
{
// Index 0 is the moving camera's cylinder and index 1 the static camera's. InitVelunars chooses
// between them by that order, and UpdateVelunars moves index 1.
const char* const kCylinderNames[] = {"Camera_Cylinder01", "Camera_Cylinder02"};
const char* const kVelunarSkins[] = {"Velunar 01", "Velunar 02", "Velunar 03"};
// The word of the velunar materials' names, and their effect values that a
// change of effect carries across.
const char* const kVelunarWord = "Velunar";
// ToggleHighQualityEffects reads these from the old effect and writes them into the new one; any
// name missing from either effect is logged and skipped.
const char* const kCarriedEffectValues[] = {"SpecularPower", "SpecularLevel", "DiffuseLevel", "FresnelPower"};
// The shader effects of bump-mapped velunars with high-quality effects.
const char* const kBumpShaderEffects = "Basic.*2\\.0";
// Bounds of the designer's counts: every velunar steers against every
// other one a hundred times a second, and the swim before the first frame
// runs behind the loading screen.
const int kMostVelunarClones = 255;
// At the default step size of 0.03, the full 10000 steps would pre-run 300 time units of swimming.
const int kMostPrecalculationSteps = 10000;

// The material effect's variable of that name; a missing one is logged.
EffectVariable* FindLoggedVariable(Material* pMaterial, const char* pszName)
{
    // A material without a technique is logged with an empty effect name.
    Technique* pTechnique = pMaterial->GetTechnique();
    EffectVariable* pVariable = FindTechniqueVariable(pTechnique, pszName);
    if (!pVariable)
        LogPrintf(&g_MainLog, "Error: Can't find variable \"%s\" in effect \"%s\"\n", pszName,
                  pTechnique ? pTechnique->GetEffectName().c_str() : "");
    return pVariable;
}

// The transposed view of the projector camera into the material's effect.
void SetCausticViewMatrix(Material* pMaterial, Camera* pCamera)
{
    // If the variable is missing it is logged, and the effect is left unchanged.
    EffectVariable* pVariable = FindLoggedVariable(pMaterial, "CausticViewMatrix");
    if (!pVariable)
        return;
    D3DXMATRIX transposed;
    D3DXMatrixTranspose(&transposed, &pCamera->GetViewMatrix());
    pVariable->SetMatrix(transposed);
}
} // namespace

// InitVelunars calls this twice: before the units exist and again after the velunars are created,
// so the velunars created in between also get the quality.
void CVelunarsApp::ApplyVelunarQuality()
{
    if (m_pVelunarGroup)
        m_pVelunarGroup->ApplyQuality(&m_Tuning, GetIntSetting("GraphicsQuality"));
}

bool CVelunarsApp::IsStaticCamera()
{
    return GetIntSetting(m_bWallpaperMode ? "UseStaticCameraWallpaper" : "UseStaticCamera") > 0;
}

void CVelunarsApp::InitVelunars()
{
    m_pVelunarGroup = std::make_unique<CVelunarGroup>();
    CVelunarGroup& pod = *m_pVelunarGroup;
    ApplyVelunarQuality();
    // Registers defaults for qualities 0 to 4 (20 velunars, 1 per level, level height 10), so the
    // GetValuePtr reads below find a value for a quality in that range.
    for (int q = 0; q <= 4; ++q)
    {
        m_Tuning.GetValuePtrWithDefault(FormatString("Velunarss.Graphics.%d.NumVelunars", q), 20.0f);
        m_Tuning.GetValuePtrWithDefault(FormatString("Velunarss.Graphics.%d.NumVelunarsPerLevel", q), 1.0f);
        m_Tuning.GetValuePtrWithDefault(FormatString("Velunarss.Graphics.%d.LevelHeight", q), 10.0f);
    }
    const int quality = GetIntSetting("GraphicsQuality");
    const float clones = *m_Tuning.GetValuePtr(FormatString("Velunarss.Graphics.%d.NumVelunars", quality));
    pod.CreateUnits(m_pUnitsScene.get(), TruncateToRange(clones, 0, kMostVelunarClones));

    for (const char* name : kVelunarSkins)
    {
        Material* pSkin = m_pUnitsScene->GetMaterial(name);
        if (pSkin)
            pod.AddSkinMaterial(pSkin);
    }

    const bool bStaticCamera = IsStaticCamera();
    // Only one cylinder becomes an obstacle, the one that belongs to the camera in use, but both
    // cylinders are hidden.
    pod.AddCylinderObstacle(kCylinderNames[bStaticCamera ? 1 : 0], m_pMainScene);
    for (const char* name : kCylinderNames)
    {
        GeomObject* pObject = m_pMainScene->GetGeomObject(name);
        if (pObject)
            pObject->SetVisible(false, true);
    }

    const float perLevel = *m_Tuning.GetValuePtr(FormatString("Velunarss.Graphics.%d.NumVelunarsPerLevel", quality));
    // Gives at least one velunar per level.
    pod.SetVelunarsPerLevel(TruncateToRange(perLevel, 1, INT_MAX));
    pod.CreateVelunars(&m_Tuning, m_pUnitsScene.get(), pod.GetVelunarsPerLevel());
    ApplyVelunarQuality();

    const int steps = TruncateToRange(*m_Tuning.GetValuePtrWithDefault("Velunarss.Precalculate.NumSteps", 100.0f), 0,
                                      kMostPrecalculationSteps);
    const float step = *m_Tuning.GetValuePtrWithDefault("Velunarss.Precalculate.StepSize", 0.03f);
    // The pod swims steps times step before the first frame; the defaults, 100 steps of 0.03, make
    // 3 time units.
    for (int i = 0; i < steps; ++i)
        pod.Update(step);

    // The moving camera follows the velunars by their positions.
    if (!bStaticCamera)
    {
        // The targets point at positions held inside the group, and the controller keeps these
        // pointers, so the velunars must stay in place while the controller uses them.
        CCameraController::TTargets targets;
        for (int i = 0; i < pod.GetVelunarCount(); ++i)
            targets.push_back(&pod.GetVelunar(i)->GetPosition());
        m_CameraController.SetTargets(targets);
    }
    UpdateCameraController(0.001f);
}

void CVelunarsApp::UpdateVelunars()
{
    // Frame time gathers in m_fVelunarStepAccumulator, and RunFixedSteps hands the callback the
    // steps the group updates by.
    if (m_pVelunarGroup)
        RunFixedSteps(m_fVelunarStepAccumulator, static_cast<float>(m_pAppTimer->GetFrameDelta()),
                      [this](float dt) { m_pVelunarGroup->Update(dt); });

    // The static camera's cylinder follows the camera across the floor.
    Object* pCylinder = m_pMainScene ? m_pMainScene->GetObject(kCylinderNames[1], Object::OBJECT_PLAIN) : nullptr;
    Camera* pCamera = m_pMainScene ? m_pMainScene->GetCurrentCamera() : nullptr;
    if (!pCylinder || !pCamera)
        return;
    // Only the translation's x and y (_41 and _42) are replaced, so the cylinder keeps its z,
    // rotation and scale.
    D3DXMATRIX local = pCylinder->GetLocalMatrix();
    const D3DXVECTOR3 eye = pCamera->GetWorldPosition();
    local._41 = eye.x;
    local._42 = eye.y;
    pCylinder->SetLocalMatrix(local);
}

void CVelunarsApp::InitLights()
{
    // A "Light." edit may come before any scene is loaded.
    if (!m_pMainScene)
        return;
    for (Light* pLight : m_pMainScene->GetLights())
    {
        const std::string prefix = "Light." + pLight->GetName();
        const D3DCOLORVALUE& diffuse = pLight->GetD3DLight().Diffuse;
        const std::string r = prefix + ".Color.r", g = prefix + ".Color.g", b = prefix + ".Color.b";
        // The light's current diffuse colour is the default. Both diffuse and specular take the
        // tuned colour, with alpha 1.
        const float red = *m_Tuning.GetValuePtrWithDefault(r, diffuse.r);
        const float green = *m_Tuning.GetValuePtrWithDefault(g, diffuse.g);
        const float blue = *m_Tuning.GetValuePtrWithDefault(b, diffuse.b);
        pLight->SetDiffuse(MakeColor(red, green, blue, 1.0f));
        pLight->SetSpecular(MakeColor(red, green, blue, 1.0f));
        // Every "Light." edit runs this again: a light keeps its one pair of
        // handlers instead of gaining another each time.
        if (!m_ColourBoundLights.insert(pLight).second)
            continue;
        // Each light gets two handlers on the same three keys, one for diffuse and one for
        // specular.
        m_Tuning.AddChangeHandler3(r, g, b, LightColorHandler(pLight, &Light::SetDiffuse));
        m_Tuning.AddChangeHandler3(r, g, b, LightColorHandler(pLight, &Light::SetSpecular));
    }
}

void CVelunarsApp::ForEachVelunarMaterial(const std::vector<Scene*>& scenes,
                                          const std::function<void(Material*)>& visit)
{
    // The handled set stops a material found in both scenes from being visited twice. regex_match
    // must match the whole name, so ".*Velunar.*" accepts "Velunar 01" or "SkinVelunarB" but not
    // "velunar".
    std::set<Material*> handled;
    const std::regex expression(std::string(".*") + kVelunarWord + ".*");
    for (Scene* pScene : scenes)
    {
        // A null scene is skipped.
        for (unsigned i = 0; pScene && i < pScene->GetMaterialCount(); ++i)
        {
            Material* pMaterial = pScene->GetMaterialByIndex(i);
            if (handled.insert(pMaterial).second && std::regex_match(pMaterial->GetName(), expression))
                visit(pMaterial);
        }
    }
}

void CVelunarsApp::InitMaterialEffectValues(const std::vector<Scene*>& scenes)
{
    SetEffectValuesEnabled(false);
    const std::string prefix = std::string("Effects.") + kVelunarWord;
    ForEachVelunarMaterial(scenes, [this, &prefix](Material* pMaterial) {
        // Only bump-mapped velunar materials get the shader pattern, the defaults and the
        // handlers; any other material keeps its effect.
        if (!pMaterial->IsMapPresent(MAP_BUMP))
            return;
        pMaterial->SetEffectNamePattern(kBumpShaderEffects);
        m_Tuning.GetValuePtrWithDefault(prefix + ".BumpSpecularLevel", 1.0f);
        m_Tuning.GetValuePtrWithDefault(prefix + ".BumpSpecularPow", 20.0f);
        m_Tuning.GetValuePtrWithDefault(prefix + ".BumpDiffuseLevel", 1.0f);
        if (pMaterial->IsMapPresent(MAP_ENVIRONMENT))
        {
            // With an environment map, FresnelPower goes to both the second effect and the main
            // one. No default is registered for it here, unlike the three Bump values.
            m_Tuning.AddChangeHandler(prefix + ".FresnelPower",
                                      MaterialFloatHandler(pMaterial, "FresnelPower", SetMaterialSecondEffectFloat));
            m_Tuning.AddChangeHandler(prefix + ".FresnelPower",
                                      MaterialFloatHandler(pMaterial, "FresnelPower", SetMaterialEffectFloat));
        }
        m_Tuning.AddChangeHandler(prefix + ".BumpSpecularPow",
                                  MaterialFloatHandler(pMaterial, "SpecularPower", SetMaterialEffectFloat));
        m_Tuning.AddChangeHandler(prefix + ".BumpSpecularLevel",
                                  MaterialFloatHandler(pMaterial, "SpecularLevel", SetMaterialEffectFloat));
        m_Tuning.AddChangeHandler(prefix + ".BumpDiffuseLevel",
                                  MaterialFloatHandler(pMaterial, "DiffuseLevel", SetMaterialEffectFloat));
    });
    SetEffectValuesEnabled(true);
}

void CVelunarsApp::ToggleHighQualityEffects()
{
    m_bHighQualityEffects = !m_bHighQualityEffects;
    *m_Tuning.GetValuePtr("Water.UseTechnique") = m_bHighQualityEffects ? 0.0f : 1.0f;
    m_Tuning.CallChangeHandlers("Water.UseTechnique");
    ForEachVelunarMaterial({m_pMainScene, m_pUnitsScene.get()}, [this](Material* pMaterial) {
        // The bump-mapped ones get their shader effects back, as the
        // set-up gives them: "Basic.*" alone would find the fixed-function
        // forms first, which hold none of the values carried.
        const char* pszPattern = "BasicCaustic";
        // Without high-quality effects every velunar material gets "BasicCaustic". With them,
        // bump-mapped materials get kBumpShaderEffects and the others "Basic.*".
        if (m_bHighQualityEffects)
            pszPattern = pMaterial->IsMapPresent(MAP_BUMP) ? kBumpShaderEffects : "Basic.*";
        // The values the material's effect holds go across to its next one.
        std::map<std::string, D3DXVECTOR4>& kept = m_MaterialEffectState[pMaterial->GetName()];
        for (const char* pszName : kCarriedEffectValues)
            if (const EffectVariable* pVariable = FindLoggedVariable(pMaterial, pszName))
                kept[pszName] = *pVariable->GetVector();
        pMaterial->SetEffectNamePattern(pszPattern);
        for (const auto& value : kept)
            if (EffectVariable* pVariable = FindLoggedVariable(pMaterial, value.first.c_str()))
                pVariable->SetVector(value.second);
    });
    // Light colours are set again, and every handler runs so that tuned values overwrite the new
    // effects' own values.
    InitLights();
    m_Tuning.CallAllChangeHandlers();
}

void CVelunarsApp::InitCaustics()
{
    // Both m_pMainScene and m_pUnitsScene are used without a null check, so both must be loaded
    // before this runs.
    Material* pRays = m_pMainScene->GetMaterial("Ray 01");
    Camera* pProjector = m_pMainScene->GetCamera("Camera_caustic_projection01");
    if (pProjector)
    {
        pProjector->UpdateView();
        ProjectionMap::SetProjectorCamera(pProjector);
    }
    // Picks one of two sets of brightness heights, for example "Caustic.MaxBrightnessHeight" or
    // "Caustic.WithoutBump_MaxBrightnessHeight"; either set defaults to -30 and -170.
    const std::string p = m_bHighQualityEffects ? "Caustic." : "Caustic.WithoutBump_";
    m_Tuning.GetValuePtrWithDefault("Caustic.ProjectionWidth", 40.0f);
    m_Tuning.GetValuePtrWithDefault("Caustic.ProjectionHeight", 40.0f);
    m_Tuning.GetValuePtrWithDefault(p + "MaxBrightnessHeight", -30.0f);
    m_Tuning.GetValuePtrWithDefault(p + "MinBrightnessHeight", -170.0f);
    // This pattern needs the name to start with "Velunar", unlike the match in
    // ForEachVelunarMaterial.
    const std::regex velunar("Velunar.*");
    for (unsigned i = 0; i < m_pUnitsScene->GetMaterialCount(); ++i)
    {
        Material* pMaterial = m_pUnitsScene->GetMaterialByIndex(i);
        if (!std::regex_match(pMaterial->GetName(), velunar))
            continue;
        // Materials without bump get "BasicCaustic", and every matched material gets a projection
        // map.
        if (!pMaterial->IsMapPresent(MAP_BUMP))
            pMaterial->SetEffectNamePattern("BasicCaustic");
        if (!pMaterial->IsMapPresent(MAP_PROJECTION))
            pMaterial->SetMapPresent(MAP_PROJECTION, true);
        ProjectionMap* pProjection = &pMaterial->GetProjectionMap();
        // The old textures are cleared, then the projection takes the diffuse textures of "Ray 01"
        // as its caustic frames; without that material it has none.
        pProjection->ClearTextures();
        pProjection->SetChanged();
        if (pRays)
        {
            for (IDirect3DTexture9* pTexture : pRays->GetDiffuseMap().GetTextureList())
                pProjection->AddTexture(pTexture);
        }
        m_Tuning.AddChangeHandler("Caustic.Animation_FPS", MapFloatHandler(pProjection));
        m_Tuning.AddChangeHandler2(
            "Caustic.ProjectionWidth", "Caustic.ProjectionHeight",
            MaterialReciprocalHandler(pMaterial, "CausticProjectionParameters", 1.0f, 1.0f, 0.0f, 0.0f));
        // (min, 1 / (max - min)); equal heights give no range to spread the
        // brightness over, and the handler keeps the variable as it was.
        m_Tuning.AddChangeHandler2(p + "MinBrightnessHeight", p + "MaxBrightnessHeight",
                                   [pMaterial](float low, float high) {
                                       // With the defaults, low -170 and high -30, the vector is
                                       // (-170, 1/140 ≈ 0.00714, 0, 0).
                                       if (high != low)
                                           SetMaterialEffectVector(pMaterial, "CausticBrightnessHeights", low,
                                                                   1.0f / (high - low), 0.0f, 0.0f);
                                   });
        if (pProjector)
        {
            // The view matrix is set now and again on every m_pMaterialEffectUpdate callback, so
            // it follows the projector camera if it moves.
            SetCausticViewMatrix(pMaterial, pProjector);
            m_pMaterialEffectUpdate->AddCallback(
                [pMaterial, pProjector] { SetCausticViewMatrix(pMaterial, pProjector); });
        }
        m_Tuning.AddChangeHandler2("Caustic.TexCoordMove.x", "Caustic.TexCoordMove.y", MapPairHandler(pProjection));
    }
    // Only with high-quality effects are all handlers run here at once.
    if (m_bHighQualityEffects)
        m_Tuning.CallAllChangeHandlers();
}
