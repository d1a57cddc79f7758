#pragma once
// Base of every scene node (geometry objects, lights, cameras): a name, a
// parent and children, a local and a world transform, per-frame modifiers
// and the keys of its transform animation.
//
// Transforms are Direct3D's: row vectors, translation in the fourth row, and
// world = local x parent world. The scene drives every node once per frame
// with UpdateHierarchy from its root; a node's own Update is done by its
// parent's walk, so the node the walk starts on is not updated itself.
//
//   Object* pivot = new Object("Pivot");
//   root->AttachChild(pivot);
//   pivot->SetLocalPosition(D3DXVECTOR3(0, 0, 10));
//   root->UpdateHierarchy();                 // pivot's world matrix follows
//
// Objects live in their scene, which owns and deletes them; a node owns none
// of its children or modifiers, and its destructor detaches nothing.
//
// Key animation: the keys of a scene file are resampled once onto a grid of
// ticks, so the key in force at any time is one table lookup. The object's
// own timer gives the animation time; a start plays a range of the keys a
// number of times, optionally blending in from the pose it had. Starts with
// fewer than two keys or an empty range are ignored.
//
//   pivot->StartAnimation(0.0f, 0, 1000, 1.0f, -1, true, false); // endless
//   ...
//   root->UpdateHierarchy();                 // the key pose of this frame
//
// Main thread only: the billboard camera and the GetFirstMatrixFrame record
// are process-wide.

#include "Platform/LocalTimer.h"

#include "Graphics/ISceneNode.h"

#include <d3dx9.h>
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ScenePack
{
class ObjectProperties;
}
class Camera;
class CLog;
class ObjectModifier;

class Object : public ISceneNode
{
public:
    // Kinds that GetObjectType reports; as a lookup kind OBJECT_PLAIN means
    // any kind.
    enum EObjectType
    {
        OBJECT_GEOMETRY = 0,
        OBJECT_LIGHT = 1,
        OBJECT_CAMERA = 2,
        OBJECT_PLAIN = 3,
    };

    // Called with (user value, the object, animation time in seconds).
    using AnimationCallback = std::function<void(int, Object*, float)>;
    struct AnimationEvent
    {
        float fTime;
        AnimationCallback callback;
        int nValue;
    };
    struct MatrixFrame
    {
        float fTime;
        D3DXMATRIX matrix;
    };
    // Called on every evaluation whose pose lies in the key's span.
    using KeyCallback = void (*)();
    struct KeyCallbackEntry
    {
        int nKey;
        KeyCallback callback;
    };

    explicit Object(const char* szName);
    // From a scene file: name, parent name, animation times, the first
    // matrix key as the local matrix, metadata (JSON). Names beginning with
    // "bb3" make an up-aligned billboard; other billboards turn about their
    // own z axis unless the scene says otherwise.
    explicit Object(const ScenePack::ObjectProperties& message);
    // A copy under a new name, attached to the source's parent (when it has
    // one), without children or modifiers; the animation keys are shared.
    Object(const Object& source, const std::string& name);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    virtual int GetObjectType() const { return OBJECT_PLAIN; }
    virtual bool IsGeomObject() const { return false; }
    virtual bool HasTransparentMaterial() const { return false; }
    // World matrix from the parent's (nothing while static); billboards turn
    // towards the billboard camera.
    virtual void Update(const D3DXMATRIX& parentWorld);
    virtual void ProcessAnimationEvents() {}
    virtual bool IsVisible() const { return true; }
    // The translation row of the world matrix (cameras may exchange y and z).
    virtual D3DXVECTOR3 GetWorldPosition() const;
    D3DXVECTOR3 GetLocalPosition() const;
    // Clears the static flag here and below.
    virtual void Invalidate();
    // The walk draws the debug overlay of an object that shows it.
    virtual bool SetShowDebugInfo(bool bShow);
    virtual bool GetShowDebugInfo() const { return m_bShowDebugInfo; }
    // Into the debug overlay: the world axes as arrows, the name at the
    // object's pixel (or, while the object is outside the view, held at the
    // edge towards it) and the path of the keys.
    void DrawDebugInfo();

    // What meshes ask of their owner and bones.
    const std::string& GetNodeName() const override { return m_strName; }
    const D3DXMATRIX& GetNodeWorldMatrix() const override { return m_WorldMatrix; }
    // The first matrix keys multiplied up to the root.
    D3DXMATRIX GetBindPoseWorldMatrix() const override;
    bool IsOcclusionTested() const override { return false; }

    // Hierarchy. AttachChild first detaches the child from its old parent.
    void AttachChild(Object* pChild);
    // The child's parent pointer is left as it was.
    void DetachChild(Object* pChild);
    // Modifiers, then for every child: its events, its Update, its walk.
    void UpdateHierarchy();
    // Every child, then each child's descendants in turn.
    void ForEachDescendant(const std::function<void(Object*)>& fn);
    // Logs the name, then the children's names one tab further in.
    void PrintHierarchy(const std::string& prefix);

    Object* GetParent() const { return m_pParent; }
    const std::vector<Object*>& GetChildren() const { return m_Children; }
    bool HasChildren() const { return m_bHasChildren; }

    const std::string& GetName() const { return m_strName; }
    void SetName(const std::string& name) { m_strName = name; }
    const std::string& GetParentName() const { return m_strParentName; }

    const D3DXMATRIX& GetLocalMatrix() const { return m_LocalMatrix; }
    const D3DXMATRIX& GetWorldMatrix() const { return m_WorldMatrix; }
    // Also ends the static state here and below.
    void SetLocalMatrix(const D3DXMATRIX& local);
    // For modifiers: replaces the world matrix of this frame.
    void SetWorldMatrix(const D3DXMATRIX& world);
    void SetLocalPosition(const D3DXVECTOR3& position);
    float GetDistanceToWorldPosition(float x, float y, float z) const;
    float GetDistanceToLocalPosition(float x, float y, float z) const;
    void SetStatic(bool bStatic) { m_bStatic = bStatic; }
    bool IsStatic() const { return m_bStatic; }
    float GetFrameInterval() const { return m_fFrameInterval; }

    // Billboards.
    // Null: billboards keep their plain world matrix.
    static void SetCamera(Camera* pCamera);
    static Camera* GetCamera();
    void SetBillboard() { m_bBillboard = true; }
    void UseCameraFacingBillboard() { m_bAxialBillboard = false; }
    bool IsBillboard() const { return m_bBillboard; }
    bool IsAxialBillboard() const { return m_bAxialBillboard; }
    bool IsUpAlignedBillboard() const { return m_bUpAlignedBillboard; }

    // Modifiers. QueueModifier is safe inside a modifier: the modifier joins
    // at this object's next walk.
    void AddModifier(ObjectModifier* pModifier);
    void QueueModifier(ObjectModifier* pModifier);
    void RemoveModifier(ObjectModifier* pModifier);
    int GetModifierCount() const { return static_cast<int>(m_Modifiers.size()); }
    ObjectModifier* GetModifier(int index) const;
    // The index-th (from 0) modifier of that name, or null.
    ObjectModifier* FindModifier(const std::string& name, int index) const;

    // Animation data read from the scene file.
    int GetAnimationStartTime() const { return m_nAnimTimeStart; }
    unsigned GetAnimationEndTime() const { return m_nAnimTimeEnd; }
    const std::vector<D3DXMATRIX>& GetKeyMatrices() const { return *m_pKeyMatrices; }
    const std::vector<float>& GetKeyTimes() const { return *m_pKeyTimes; }
    float GetTickDuration() const { return m_fTickDuration; }
    const std::vector<int>& GetTickTable() const { return m_TickTable; }

    // Key animation. Times in milliseconds: the timer starts at fCurrentMs,
    // the range runs from nFromMs to nToMs (to below from: on past the last
    // key). A loop count of -1 plays endlessly; afterwards the pose rests on
    // the range start (bStopAtStart) or end. With bRecursive the children
    // that start from their parent get the same call.
    void StartAnimation(float fCurrentMs, unsigned nFromMs, unsigned nToMs, float fSpeed, int nLoopCount,
                        bool bRecursive, bool bStopAtStart);
    // The same, blending in from the current local matrix over fBlendSeconds
    // of the object's timer (from 0.005 s on).
    void StartAnimationWithBlend(float fCurrentMs, unsigned nFromMs, unsigned nToMs, float fSpeed, float fBlendSeconds,
                                 int nLoopCount, bool bRecursive, bool bStopAtStart);
    void StopAnimation(bool bRecursive, bool bResetToFirstKey);
    // This object's timer and every descendant's.
    void SetAnimationSpeed(float fSpeed);
    float GetAnimationSpeed();
    // With bRecursive: this object or any descendant.
    bool IsAnimationStarted(bool bRecursive) const;
    void SetStartAnimationFromParent(bool bValue, bool bRecursive);
    bool GetStartAnimationFromParent() const { return m_bStartFromParent; }
    // Milliseconds into the key timeline; 0 when stopped.
    float GetAnimationTime();
    // Fraction of the range played, in [0, 1].
    float GetAnimationProgress();
    float GetAnimationRangeStart() const { return m_fRangeStart; }
    float GetAnimationRangeLength() const { return m_fRangeLength; }
    float GetAnimationTimerTime() { return static_cast<float>(m_AnimationTimer.GetTime()); }
    int GetMatrixKeyCount() const { return static_cast<int>(m_pKeyMatrices->size()); }
    bool HasMatrixAnimation() const { return m_pKeyMatrices->size() >= 2; }
    // One process-wide record, overwritten by every call: the first key, or
    // {0, identity} without keys.
    const MatrixFrame& GetFirstMatrixFrame() const;
    // Key editing; the tick table is not rebuilt.
    void AddMatrixKey(unsigned nTimeMs, const D3DXMATRIX& matrix);
    void ClearMatrixKeys();
    void SetAnimationReversed(bool bReversed);
    bool IsAnimationReversed() const { return m_bReversed; }
    // Ends the sharing of key data with copies of this object.
    void MakeAnimationDataUnique();
    // Fired when the animation time crosses fTime (seconds) within the range.
    void AddAnimationEvent(float fTime, const AnimationCallback& callback, int nValue);
    void ClearAnimationEvents() { m_AnimationEvents.clear(); }
    void AddKeyCallback(int nKey, KeyCallback callback);
    const std::vector<KeyCallbackEntry>& GetKeyCallbacks() const { return m_KeyCallbacks; }
    // The evaluation of this frame; run by Update.
    void UpdateAnimation();

    // Null when the scene file gave none or it was not valid JSON.
    // Null when the object has none.
    const nlohmann::json& GetMetadata() const;

protected:
    D3DXMATRIX m_LocalMatrix;
    D3DXMATRIX m_WorldMatrix;
    D3DXMATRIX m_BlendFromMatrix;
    bool m_bAnimationRunning = false;
    int m_nLoopCount = 0;
    float m_fRangeLength = 0.0f;
    float m_fRangeStart = 0.0f;
    bool m_bStopAtStart = false;
    float m_fLastTimerTime = 0.0f;
    CLocalTimer m_AnimationTimer;
    bool m_bStartFromParent = true;
    bool m_bBlending = false;
    float m_fBlendDuration = 0.0f;
    std::vector<Object*> m_Children;
    bool m_bStatic = false;
    std::string m_strName;
    std::vector<ObjectModifier*> m_Modifiers;
    std::vector<ObjectModifier*> m_QueuedModifiers;
    Object* m_pParent = nullptr;
    std::string m_strParentName;
    int m_nAnimTimeStart = 0;
    unsigned m_nAnimTimeEnd = 0;
    std::shared_ptr<std::vector<D3DXMATRIX>> m_pKeyMatrices;
    std::shared_ptr<std::vector<float>> m_pKeyTimes;
    float m_fTickDuration = 0.0f;
    std::vector<int> m_TickTable;
    std::vector<KeyCallbackEntry> m_KeyCallbacks;
    bool m_bHasChildren = false;
    bool m_bBillboard = false;
    bool m_bAxialBillboard = false;
    bool m_bUpAlignedBillboard = false;
    float m_fFrameInterval = 0.0f;
    float m_fPrevAnimationTime = 0.0f;
    std::vector<AnimationEvent> m_AnimationEvents;
    bool m_bReversed = false;
    bool m_bShowDebugInfo = false;
    // Never changed after loading, so clones share it.
    std::shared_ptr<const nlohmann::json> m_pMetadata;

protected:
    // Told after Update or SetWorldMatrix gave the world matrix new bytes.
    virtual void WorldMatrixChanged() {}

private:
    void TurnTowardsCamera(Camera* pCamera);
    void BuildKeyGrid(const ScenePack::ObjectProperties& message);
    // Step 1 of both starts; false when the start is ignored.
    bool BeginAnimation(float fCurrentMs, unsigned nFromMs, unsigned nToMs, float fSpeed, int nLoopCount,
                        bool bStopAtStart);
    void FireAnimationEvents(float fTime);
};

// Four lines "%f %f %f %f\n", one per row.
void PrintMatrix(CLog* pLog, const D3DXMATRIX& m);
// a x (1 - t) + b x t, element by element.
void LerpMatrix(const D3DXMATRIX& a, const D3DXMATRIX& b, float t, D3DXMATRIX* pOut);
