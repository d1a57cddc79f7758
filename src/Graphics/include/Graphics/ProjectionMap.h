#pragma once
// A colour map projected from a projector camera onto the scene (the
// caustics): its texture matrix takes camera-space positions of the view
// camera into the projector's texture space. Its textures are given at run
// time (Map::AddTexture).

#include "Graphics/DiffuseMap.h"

class IViewCamera;

class ProjectionMap : public DiffuseMap
{
public:
    void UpdateTextureMatrix() override;
    int GetType() const override { return 9; }

    void SetProjectionSize(float width, float height);

    // The scene camera being rendered, published every frame; may be null.
    static void SetViewCamera(IViewCamera* pCamera) { s_pViewCamera = pCamera; }
    static IViewCamera* GetViewCamera() { return s_pViewCamera; }
    // The camera that plays the projector; may be null.
    static void SetProjectorCamera(IViewCamera* pCamera) { s_pProjectorCamera = pCamera; }
    static IViewCamera* GetProjectorCamera() { return s_pProjectorCamera; }
    // Called by a camera that goes away: no map may project through it.
    static void ForgetCamera(const IViewCamera* pCamera);

private:
    float m_fProjectionWidth = 1024.0f;
    float m_fProjectionHeight = 768.0f;

    static IViewCamera* s_pViewCamera;
    static IViewCamera* s_pProjectorCamera;
};
