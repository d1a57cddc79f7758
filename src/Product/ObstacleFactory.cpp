/*
 * Creates a cylinder obstacle around a named scene geometry object. It logs and returns null when
 * the scene has no object of that name.
 */
#include "Product/ObstacleFactory.h"

#include "Platform/LogFile.h"
#include "SceneGraph/Scene.h"

CylinderObstacle* CreateCylinderObstacle(Scene* pScene, const std::string& name)
{
    GeomObject* pObject = pScene->GetGeomObject(name);
    if (!pObject)
    {
        LogPrintf(&g_MainLog, "Error trying to add null as cylinder obstacle. No object with name \"%s\"\n",
                  name.c_str());
        return nullptr;
    }
    // The new obstacle is not kept here; it goes to the caller.
    return new CylinderObstacle(pObject);
}

CylinderObstacle* CObstacleFactory::CreateCylinderObstacle(const std::string& name) const
{
    return ::CreateCylinderObstacle(m_pScene, name);
}
