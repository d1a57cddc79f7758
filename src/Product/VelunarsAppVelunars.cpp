#include "Product/VelunarsApp.h"

#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Scene.h"

// The velunar pod, its lights, material effect values and caustics.
// Stand-ins until the pod lands: the scene loads and draws without velunars;
// of the pod's set-up only the hiding of the camera cylinders (the pod's
// obstacles, never drawn) is here, so the cameras see past them.

void CVelunarsApp::InitVelunars()
{
    for (const char* pszCylinder : {"Camera_Cylinder01", "Camera_Cylinder02"})
        if (GeomObject* pCylinder = m_pMainScene->GetGeomObject(pszCylinder))
            pCylinder->SetVisible(false, true);
}

void CVelunarsApp::UpdateVelunars()
{
}

void CVelunarsApp::ApplyVelunarQuality()
{
}

void CVelunarsApp::InitLights()
{
}

void CVelunarsApp::InitMaterialEffectValues(const std::vector<Scene*>& scenes)
{
}

void CVelunarsApp::InitCaustics()
{
}
