#pragma once
// The layout of the world in scene units, z up, shared by the three scenes.

#include "Vec3.h"

// One metre: a velunar (10 units in the model, scaled 2 to 4 at run time)
// is then 2 to 4 metres long and a fish (1.5 to 3 units, scaled 3 to 7)
// 0.5 to 2 metres.
constexpr float kMetre = 10.0f;

// Centre of the box the velunars keep to (600 x 600 x 260 units).
const Vec3 kCreatureBoxCentre(0, 0, -100);

// Height of the sea bed at its flat middle.
constexpr float kFloorLevel = -186.0f;
// Half the edge of the square sea bed and of the water surface.
constexpr float kFloorHalfSize = 1000.0f;
constexpr float kSurfaceHalfSize = 1536.0f;
// Side of one water grid cell, the wave simulation's cell length.
constexpr float kWaterCell = 24.0f;

// The moving camera's pose and the point it first looks at.
const Vec3 kMovingCameraEye(40, -300, -70);
const Vec3 kMovingCameraTarget(0, 0, -110);
const Vec3 kStaticCameraEye(-150, -330, -120);
const Vec3 kStaticCameraTarget(0, 0, -150);
