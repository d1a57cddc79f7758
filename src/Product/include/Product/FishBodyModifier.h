#pragma once
// Bends a creature's chain of body bones (head first): the chain is laid
// along the trail the head has swum, each bone turned towards where the
// next one lies on the trail by at most 25 degrees, and a travelling sine
// wave adds the swimming stroke as a bend about each bone's z axis. The
// chain is recomputed once per frame of the global timer, by the first bone
// applied; each bone takes its new local matrix once per frame.
//
//   auto pBody = std::make_shared<CFishBodyModifier>();
//   pBody->SetTrajectory(&trail);
//   for (Object* pBone : bones) { pBody->AddBone(pBone); pBone->AddModifier(pBody.get()); }

#include "SceneGraph/ObjectModifier.h"

#include "Platform/LocalTimer.h"

#include <d3dx9.h>

#include <map>
#include <string>
#include <vector>

class CTrajectoryFunctorInterface;

// The turn from one unit vector towards another, at most 25 degrees; the
// identity below 0.001 radians or when either vector is zero. Opposite
// vectors turn by the limit about an axis across them. Always a rotation.
D3DXMATRIX ComputeLimitedRotation(const D3DXVECTOR3& from, const D3DXVECTOR3& to);

class CFishBodyModifier : public ObjectModifier
{
public:
    struct TBoneRecord
    {
        Object* m_pBone;
        float m_Distance; // along the chain from the first bone
        D3DXMATRIX m_Rotation;
        float m_Bend;
        CLocalTimer m_Timer;
        D3DXMATRIX m_RestMatrix;
    };

    CFishBodyModifier();

    void Apply(Object* pObject) override;
    std::string GetName() override { return "FishBodyModifier"; }

    // Bones must have their world matrices: the spacing is measured now.
    void AddBone(Object* pBone);
    void SetTrajectory(CTrajectoryFunctorInterface* pTrajectory) { m_pTrajectory = pTrajectory; }
    void SetWaveParameters(float animationSpeed, float positionFactor, float sinFactor, float attenuation);
    void SetScale(float scale) { m_Scale = scale; }
    void SetMaxAngle(float maxAngle) { m_MaxAngle = maxAngle; }
    void UpdateBones();

    const std::vector<TBoneRecord>& GetBones() const { return m_Bones; }
    float GetPhase() const { return m_Phase; }
    float GetMaxAngle() const { return m_MaxAngle; }

private:
    // The wave's bend of bone i with the current phase.
    void UpdateBend(size_t i);

    float m_Phase = 0.0f;
    float m_AnimationSpeed = 10.0f;
    float m_PositionFactor = 0.015f;
    float m_SinFactor = 1.0f;
    float m_Attenuation = 10.0f;
    std::vector<TBoneRecord> m_Bones;
    std::map<Object*, int> m_BoneIndex;
    CTrajectoryFunctorInterface* m_pTrajectory = nullptr;
    CLocalTimer m_Timer;
    float m_MaxAngle = D3DX_PI;
    float m_Scale = 1.0f;
};
