/*
 * Turns a scene's materials into caustic projectors. The named camera becomes the projector for
 * every ProjectionMap, a material's diffuse textures move to its projection map, and tuning
 * handlers keep that map's frame rate, size and scroll live. The handlers hold a pointer into the
 * material, so they stay valid only while it lives.
 */
#include "Ocean/CausticProjection.h"

#include "Graphics/Material.h"
#include "Graphics/ProjectionMap.h"
#include "SceneGraph/Camera.h"
#include "SceneGraph/Scene.h"
#include "Tuning/TuningControl.h"

const char* const kCausticProjectorCameraName = "Camera_caustic_projection01";

void SetCausticProjectorCamera(Scene& scene)
{
    // The projector is a static shared by all ProjectionMaps, so this sets it for every map at
    // once.
    ProjectionMap::SetProjectorCamera(scene.GetCamera(kCausticProjectorCameraName));
}

void ConvertMaterialToCaustic(Material& material, TuningControl& tuning, const std::string& prefix)
{
    ProjectionMap* pProjection = &material.GetProjectionMap();
    if (material.IsMapPresent(MAP_DIFFUSE))
    {
        // The textures are added before the diffuse map is switched off, so the projection map has
        // them when it is shown.
        for (IDirect3DTexture9* pTexture : material.GetDiffuseMap().GetTextureList())
            pProjection->AddTexture(pTexture);
        material.SetMapPresent(MAP_DIFFUSE, false);
        material.SetMapPresent(MAP_PROJECTION, true);
    }
    // With Diffuse off and Projection on, an Alpha-mapped billboard matches
    // the "Caustic" effect document.
    material.SetEffectNamePattern("Caustic");

    tuning.AddChangeHandler(prefix + ".Animation_FPS", [pProjection](float fps) { pProjection->SetFrameRate(fps); });
    tuning.AddChangeHandler2(
        prefix + ".ProjectionWidth", prefix + ".ProjectionHeight",
        [pProjection](float width, float height) { pProjection->SetProjectionSize(width, height); });
    tuning.AddChangeHandler2(prefix + ".TexCoordMove.x", prefix + ".TexCoordMove.y",
                             [pProjection](float u, float v) { SetProjectionScroll(pProjection, u, v); });
}

void SetProjectionScroll(Map* pMap, float u, float v)
{
    TextureTransformAnimation animation;
    animation.moveSpeedU = u;
    animation.moveSpeedV = v;
    // Only the movement speeds are set, so there is no rotation and the scale stays 1; AtTime
    // turns u = 0.1 into an offset of 0.5 after 5 seconds.
    pMap->SetTransformAnimation(animation, 0.0f);
}
