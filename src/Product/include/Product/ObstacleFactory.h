#pragma once
// Obstacles made by object name, for a flock or pod that keeps the scene of
// its obstacles' objects. A name without an object logs "Error trying to add
// null as cylinder obstacle. No object with name \"%s\"\n" and gives null.

#include "Product/CylinderObstacle.h"

#include <string>

class Scene;

// The obstacle is the caller's.
CylinderObstacle* CreateCylinderObstacle(Scene* pScene, const std::string& name);

class CObstacleFactory
{
public:
    explicit CObstacleFactory(Scene* pScene) : m_pScene(pScene) {}

    CylinderObstacle* CreateCylinderObstacle(const std::string& name) const;

private:
    Scene* m_pScene;
};
