#include "Product/VelunarsApp.h"

#include "Graphics/Material.h"
#include "Platform/FormatString.h"
#include "Platform/MathUtils.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"
#include "TuningBindings.h"

// The glow pass over the velunars and the water's highlights, and the
// fish-light variables of the sea floor's occlusion effect.

namespace
{
// The largest glow target and blur, in pixels a side.
const int kLargestGlowSize = 8192;
} // namespace

void CVelunarsApp::InitGlow()
{
    const auto size = [this](const char* pszName) {
        return TruncateToRange(*m_Tuning.GetValuePtrWithDefault(pszName, 1024.0f), 1, kLargestGlowSize);
    };
    if (FAILED(m_Glow.Init(m_pd3dDevice, size("Glow.Width"), size("Glow.Height"), size("Glow.BlurSize"))) ||
        !m_Glow.IsInitialized())
        return;
    // The water glows where its highlights are.
    m_Glow.AddSourceCallback([this] { m_Water.RenderSpecular(); });
    m_pUnitsScene->ForEachObjectMatching("Velunar.*", [this](Object* pObject) {
        if (pObject->GetObjectType() == Object::OBJECT_GEOMETRY && static_cast<GeomObject*>(pObject)->GetMeshCount())
            m_Glow.AddSource(static_cast<GeomObject*>(pObject));
    });
    m_Glow.RegisterTuningValues(&m_Tuning, "Glow");
}

void CVelunarsApp::BindFishLightVariables()
{
    Material* pMaterial = m_LightData.m_pFishLightMaterial;
    if (!pMaterial)
        return;
    const Technique* pTechnique = pMaterial->GetTechnique();
    static const char* const kSuffixes[] = {"_SpaceMatrix", "_Min", "_Max", "_Radius", "_DistanceFactor"};
    for (int i = 0; i < TLightData::kFishLights; ++i)
        for (int v = 0; v < 5; ++v)
            m_LightData.m_FishLightVariables[i][v] =
                FindTechniqueVariable(pTechnique, FormatString("FishLight%02i", i + 1) + kSuffixes[v]);
}

void CVelunarsApp::SetOcclusionParameters(float fRadius, float fFadeDistance)
{
    m_LightData.m_OcclusionRadius = D3DXVECTOR4(fRadius, fRadius, fRadius, fRadius);
    const float fFactor = 1.0f / fFadeDistance;
    m_LightData.m_OcclusionFadeFactor = D3DXVECTOR4(fFactor, fFactor, fFactor, fFactor);
}
