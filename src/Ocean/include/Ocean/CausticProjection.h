#pragma once
// The caustics that the sun rays show: a billboard material whose Diffuse map
// holds the frames of the caustic animation is turned into a projection from
// the projector camera (ProjectionMap), drawn with the effect document
// "Caustic", and bound to the tuning values prefix + ".Animation_FPS",
// ".ProjectionWidth"/".ProjectionHeight" and ".TexCoordMove.x"/".y".
//
//   ConvertMaterialToCaustic(material, tuning, "Caustic");
//
// A material converted before (its Diffuse map already off) keeps its frames
// and only gets the effect pattern and another set of handlers. The handlers
// hold the material's address: the material must outlive the tuning tree's
// handlers (scene materials live as long as their scene, like the tree's
// registrations of that load). Main thread only.

#include <string>

class Map;
class Material;
class Scene;
class TuningControl;

// The name of the projector camera in the ocean scene.
extern const char* const kCausticProjectorCameraName;

// Every projection map projects from the scene's projector camera (none when
// the scene has no camera of that name) until the camera goes with its scene.
void SetCausticProjectorCamera(Scene& scene);

void ConvertMaterialToCaustic(Material& material, TuningControl& tuning, const std::string& prefix);

// Scrolls the map's pattern by (u, v) texture units per second, from now.
void SetProjectionScroll(Map* pMap, float u, float v);
