#pragma once
// A modifier that turns its object about its own origin by noise angles
// (radians) sampled at the object's world position. It works on the world
// matrix rebuilt this frame, so the turn never accumulates and the children
// inherit it.
//
//   CNoiseRotation m_Sway;                      // a member of its creator
//   m_Sway.SetStrength(D3DXVECTOR3(0.1f, 0, 0));
//   pObject->AddModifier(&m_Sway);

#include "SceneGraph/NoiseCoord.h"
#include "SceneGraph/ObjectModifier.h"

class CNoiseRotation : public ObjectModifier, public CNoiseCoord
{
public:
    void Apply(Object* pObject) override;
    std::string GetName() override { return "NoiseRotation"; }
};
