#pragma once
// Named animations of scene objects, played by name: a range of an
// object's matrix keys, of a geometry object's mesh frames, or of the keys
// of the bones that skin a geometry object, given in frames of the
// object's frame interval. Each unit owns one controller.
//
//   AnimationController controller;
//   controller.AddMatrixAnimation("Swim", pBody, 0, 30);
//   controller.Start(0.0f, "Swim", -1, true, false);   // endless
//   float progress = controller.GetAnimationProgress("Swim");
//
// Frame numbers kStartOfAnimation and kEndOfAnimation stand for the
// object's own animation start and end times (its first and last mesh
// frame for mesh animations). Unknown names are logged
// and change nothing; the first record of a name wins. Objects are not
// owned and must outlive the controller; the skinning modifiers the
// controller puts on objects stay there until it is destroyed. Main
// thread only.

#include "Platform/LocalTimer.h"

#include <memory>
#include <string>
#include <vector>

class GeomObject;
class Object;
class Scene;
class SkeletalAnimationModifierSSE;
struct lua_State;

struct AnimationParameters
{
    std::string name;
    int nLoopCount = -1;
    // Seconds; 0 starts without blending.
    float fBlendTime = 0.0f;
    float fStartOffset = 0.0f;
    bool bRecursive = false;
    bool bStopAtStart = false;
    // Written by a successful start: the controller's clock then.
    float fStartTime = 0.0f;
};

class AnimationController
{
public:
    static constexpr int kStartOfAnimation = -10000000;
    static constexpr int kEndOfAnimation = -10000001;

    enum EAnimationKind
    {
        ANIMATION_MATRIX = 1,
        ANIMATION_MESH = 2,
        ANIMATION_SKELETAL = 3,
    };

    struct AnimationRecord
    {
        std::string name;
        Object* pObject = nullptr;
        int nStartFrame = 0;
        int nEndFrame = 0;
        float fSpeed = 1.0f;
        int nKind = ANIMATION_MATRIX;
    };

    // One per skinned object: the modifier the controller put on it.
    struct SkeletalBinding
    {
        std::string objectName;
        GeomObject* pObject = nullptr;
        std::shared_ptr<SkeletalAnimationModifierSSE> pModifier;
    };

    AnimationController();
    // Takes its skinning modifiers off their objects.
    ~AnimationController();
    AnimationController(const AnimationController&) = delete;
    AnimationController& operator=(const AnimationController&) = delete;

    void AddMatrixAnimation(const std::string& name, Object* pObject, int nStartFrame, int nEndFrame);
    void AddMeshAnimation(const std::string& name, GeomObject* pObject, int nStartFrame, int nEndFrame);
    // Plays the keys of objectName (and its children, the bones) and skins
    // the scene's geometry object skinnedName from them; the skinning
    // modifier is made once per skinned object, in its current pose. Logged
    // and nothing added when either name is not in the scene.
    void AddSkeletalAnimation(const std::string& name, int nStartFrame, int nEndFrame, Scene* pScene,
                              const std::string& objectName, const std::string& skinnedName);
    // Null when there is none (no message).
    AnimationRecord* FindAnimation(const std::string& name) const;
    size_t GetAnimationCount() const { return m_Animations.size(); }

    // fOffset seconds into the range; loop count -1 = endless. False for an
    // unknown name.
    bool Start(float fOffset, const std::string& name, int nLoopCount, bool bRecursive, bool bStopAtStart);
    // Blends in from the object's current pose over fBlend seconds.
    bool StartBlended(float fBlend, const std::string& name, int nLoopCount, float fOffset, bool bRecursive,
                      bool bStopAtStart);
    // Blended when the parameters ask for it; an empty name is refused.
    bool StartWithParameters(AnimationParameters& parameters);
    // Freezes the animation where it is (its speed becomes 0); a later
    // SetAnimationSpeed resumes it.
    void Stop(const std::string& name);
    void SetAnimationSpeed(const std::string& name, float fSpeed);
    void SetRecordSpeed(AnimationRecord* pRecord, float fSpeed);

    // Seconds at the record's speed.
    float GetAnimationLength(const std::string& name) const;
    float GetRecordLength(const AnimationRecord* pRecord) const;
    // False until some animation of this controller was started.
    bool IsAnimationStarted(const std::string& name) const;
    bool IsRecordStarted(const AnimationRecord* pRecord, bool bRecursive) const;
    bool IsAnyAnimationStarted() const;
    // In [0, 1]; 0 when unknown or not running.
    float GetAnimationProgress(const std::string& name) const;
    float GetRecordProgress(const AnimationRecord* pRecord) const;

    // Switches every skinning modifier of this controller on or off.
    void SetSkinningIdentityWorld(bool bEnabled);
    const std::vector<std::unique_ptr<SkeletalBinding>>& GetSkeletalBindings() const { return m_SkeletalBindings; }

    const AnimationRecord* GetCurrentAnimation() const { return m_pCurrent; }
    float GetStartTime() const { return m_fStartTime; }
    float GetLength() const { return m_fLength; }
    // The clock that start times are taken from.
    float GetTime() { return static_cast<float>(m_Timer.GetTime()); }

    // Bindings for scene scripts, filled in by the scripting.
    void lua_AddAnimation(lua_State* L, Object* pObject);
    void lua_Start(lua_State* L);
    void lua_Stop(lua_State* L);
    int lua_GetAnimationLength(lua_State* L);

private:
    // The record's range in milliseconds, markers resolved from its object.
    void GetRangeMs(const AnimationRecord& record, unsigned* pStartMs, unsigned* pEndMs) const;

    AnimationRecord* m_pCurrent = nullptr;
    void BindSkeleton(Scene* pScene, const std::string& skinnedName);

    std::vector<std::unique_ptr<AnimationRecord>> m_Animations;
    std::vector<std::unique_ptr<SkeletalBinding>> m_SkeletalBindings;
    CLocalTimer m_Timer;
    float m_fStartTime = 0.0f;
    float m_fLength = 0.0f;
};
