#pragma once
// The water surface seen from below, "Underwater.fx": sixteen parameters found
// by semantic, a sampler per texture, and the techniques "main" (bumped
// refraction of the environment with specular light and fog), "simple" (three
// layers of the diffuse texture through the fixed-function stages) and
// "specular" (the specular light alone), in that order.
//
// Vertex input: position, normal, texture coordinate 0, tangent as texture
// coordinate 1 and binormal as texture coordinate 2 (the water grid's layout).

#include "EffectWriter.h"

EffectDescription UnderwaterEffect();
