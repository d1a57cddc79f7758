#pragma once
// The modifier that skins a geometry object's meshes on the CPU from the
// current world matrices of its bone objects (scene objects found by the
// bone names of the first mesh). Skinned vertices come out in world space,
// so the object's own world matrix is identity while the modifier runs.
//
//   auto pSkin = std::make_shared<SkeletalAnimationModifierSSE>(&scene);
//   pCreature->AddModifier(pSkin.get());   // object and bones in rest pose
//   scene.Update();                        // meshes follow the bones
//
// Binding happens at the first application and captures the pose then;
// meshes whose vertex count changes are bound again. Missing bones, weights
// and bone objects are logged and skipped; a slot that never held a bone
// object reads the identity. Bone indices run from 0 to 254 (255 marks an
// unused entry). Main thread only: the skinning switch is process-wide.

#include "SceneGraph/ObjectModifier.h"

#include "Platform/LocalTimer.h"

#include <d3dx9.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GeomObject;
class Mesh;
class Scene;

class SkeletalAnimationModifierSSE : public ObjectModifier
{
public:
    static constexpr int kBoneSlots = 255;

    explicit SkeletalAnimationModifierSSE(Scene* pScene);
    ~SkeletalAnimationModifierSSE() override;
    SkeletalAnimationModifierSSE(const SkeletalAnimationModifierSSE&) = delete;
    SkeletalAnimationModifierSSE& operator=(const SkeletalAnimationModifierSSE&) = delete;

    void Apply(Object* pObject) override;
    std::string GetName() override { return "SkeletalAnimationModifierSSE"; }

    void Bind(GeomObject* pObject);
    // The slot's offset is the inverse of the bone's world matrix now.
    void AddBone(Object* pBone, int index);
    // The slot's offset stays.
    void RemoveBone(int index);
    void SetEnabled(bool bEnabled) { m_bEnabled = bEnabled; }
    bool IsEnabled() const { return m_bEnabled; }
    int GetBoneCount() const { return m_nBoneCount; }
    Object* GetBone(int index) const { return m_BoneSlots[index & 255].pBone; }
    // Off: every modifier keeps its meshes as they are.
    static void SetSkinningEnabled(bool bEnabled);
    static bool IsSkinningEnabled();

private:
    struct AlignedFree
    {
        void operator()(void* p) const;
    };
    using AlignedBytes = std::unique_ptr<uint8_t[], AlignedFree>;

    struct BoneSlot
    {
        D3DXMATRIX offset;
        Object* pBone = nullptr;
    };

    struct MeshSkinData
    {
        AlignedBytes records;
        AlignedBytes tangents;
        unsigned nMeshIndex = 0;
        uint32_t nVertexCount = 0;
        int nRecordSize = 0;
    };

    void BindMesh(GeomObject* pObject, unsigned index);
    void SkinMesh(Mesh* pMesh, const MeshSkinData& skin);
    bool NeedsRebind(GeomObject* pObject) const;

    std::vector<MeshSkinData> m_SkinData;
    std::vector<BoneSlot> m_BoneSlots;
    std::unique_ptr<D3DXMATRIX[], AlignedFree> m_pBoneMatrices;
    int m_nBoneCount = 0;
    bool m_bBound = false;
    Scene* m_pScene = nullptr;
    bool m_bEnabled = true;
    CLocalTimer m_Timer;
};
