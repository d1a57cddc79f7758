#pragma once
// The layout of the world in scene units, z up, shared by the three scenes.

#include "Vec3.h"

// One metre: a velunar (10 units in the model, scaled 2 to 4 at run time)
// is then 2 to 4 metres long and a fish (1.5 to 3 units, scaled 3 to 7)
// 0.5 to 2 metres.
constexpr float METRE = 10.0f;

// The box the velunars keep to: centre and full edge lengths.
const Vec3 CREATURE_BOX_CENTRE(0, 0, -100);
const Vec3 CREATURE_BOX_SIZE(600, 600, 260);

// Height of the sea bed at its flat middle.
constexpr float FLOOR_LEVEL = -186.0f;
// Half the edge of the square sea bed and of the water surface.
constexpr float FLOOR_HALF_SIZE = 1000.0f;
constexpr float SURFACE_HALF_SIZE = 1536.0f;
// Side of one water grid cell, the wave simulation's cell length.
constexpr float WATER_CELL = 24.0f;

// The moving camera's pose and the point it first looks at.
const Vec3 MOVING_CAMERA_EYE(40, -300, -70);
const Vec3 MOVING_CAMERA_TARGET(0, 0, -110);
const Vec3 STATIC_CAMERA_EYE(-150, -330, -120);
const Vec3 STATIC_CAMERA_TARGET(0, 0, -150);
