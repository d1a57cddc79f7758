#pragma once
// A modifier that adds a noise offset in world space to its object's world
// matrix of this frame; the offset never accumulates and the children
// inherit it.

#include "SceneGraph/NoiseCoord.h"
#include "SceneGraph/ObjectModifier.h"

class CNoiseTranslation : public ObjectModifier, public CNoiseCoord
{
public:
    void Apply(Object* pObject) override;
    std::string GetName() override { return "NoiseTranslation"; }
};
