/*
 * Keeps named animation records, each holding an object, a frame range, a speed and a kind
 * (matrix, mesh or skeletal), and starts, stops and queries them by name. GetRangeMs turns a frame
 * range into milliseconds, with markers that stand for the start or end of the object's own
 * animation. Mesh records drive the GeomObject's mesh animation; the other kinds drive the
 * object's animation. A skeletal record first binds a skinning modifier to its skinned object,
 * once per name, and the destructor takes every binding off again. m_pCurrent is the last record
 * started; until a start succeeds, no record counts as started.
 */
#include "SceneGraph/AnimationController.h"

#include "Graphics/Mesh.h"
#include "Platform/LogFile.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/Object.h"
#include "SceneGraph/Scene.h"
#include "SceneGraph/SkeletalAnimationModifierSSE.h"

#include <algorithm>
#include <cmath>

namespace
{
// Milliseconds as the unsigned the objects take, through int as negative
// ones always went. Scripts give any frame or offset: beyond int's range
// the time stops at its ends instead of overflowing the conversion.
unsigned ToMs(float ms)
{
    const float kIntMax = 2147483520.0f; // the largest float below 2^31
    // The clamped float becomes an int and then an unsigned. For example, 3e9 ms stops at
    // 2147483520, and -1 ms becomes 4294967295 by the usual int-to-unsigned wrap.
    return static_cast<unsigned>(static_cast<int>(std::max(-2147483648.0f, std::min(ms, kIntMax))));
}
}

AnimationController::AnimationController() : m_Timer(1.0f, 0.0f, GetGlobalTimer())
{
    // The controller's own timer starts from 0 here; m_fStartTime and the start time written by
    // StartWithParameters are read from it.
    m_Timer.Reset(0.0f);
}

AnimationController::~AnimationController()
{
    // Undoes each BindSkeleton: the modifier leaves the object and culling comes back on for all
    // its meshes. Every bound object is dereferenced here, so it must still exist.
    for (const std::unique_ptr<SkeletalBinding>& pBinding : m_SkeletalBindings)
    {
        pBinding->pObject->RemoveModifier(pBinding->pModifier.get());
        for (unsigned i = 0; i < pBinding->pObject->GetMeshCount(); ++i)
            pBinding->pObject->GetMesh(i)->SetCullingEnabled(true);
    }
}

// Records keep their order of adding. A second record with the same name is stored as well, but
// FindAnimation only ever returns the first.
void AnimationController::AddMatrixAnimation(const std::string& name, Object* pObject, int nStartFrame, int nEndFrame)
{
    auto pRecord = std::make_unique<AnimationRecord>();
    pRecord->name = name;
    pRecord->pObject = pObject;
    pRecord->nStartFrame = nStartFrame;
    pRecord->nEndFrame = nEndFrame;
    m_Animations.push_back(std::move(pRecord));
}

void AnimationController::AddMeshAnimation(const std::string& name, GeomObject* pObject, int nStartFrame, int nEndFrame)
{
    AddMatrixAnimation(name, pObject, nStartFrame, nEndFrame);
    // The record is added as a matrix record and then retyped. GetRangeMs, Start and the queries
    // cast pObject back to GeomObject for this kind, so pObject must really be one.
    m_Animations.back()->nKind = ANIMATION_MESH;
}

void AnimationController::AddSkeletalAnimation(const std::string& name, int nStartFrame, int nEndFrame, Scene* pScene,
                                               const std::string& objectName, const std::string& skinnedName)
{
    GeomObject* pSkinned = pScene->GetGeomObject(skinnedName);
    // Without the skinned object nothing is recorded, not even the animation itself.
    if (!pSkinned)
    {
        LogPrintf(&g_MainLog, "Error while adding animation no GeomObject with name \"%s\"\n", skinnedName.c_str());
        return;
    }
    const bool bBound =
        std::any_of(m_SkeletalBindings.begin(), m_SkeletalBindings.end(),
                    [&](const std::unique_ptr<SkeletalBinding>& p) { return p->objectName == skinnedName; });
    // A skeleton is bound only to an object that has meshes, is not already bone skinned and has
    // no binding under this name yet. In the other cases the animation is still recorded below.
    if (pSkinned->GetMeshCount() > 0 && !pSkinned->IsBoneSkinning() && !bBound)
        BindSkeleton(pScene, skinnedName);

    const std::map<std::string, Object*>& objects = pScene->GetObjects();
    const auto found = objects.find(objectName);
    // A missing or null object logs and returns. A binding made just above stays in place.
    if (found == objects.end() || !found->second)
    {
        LogPrintf(&g_MainLog, "Error while adding animation no object with name \"%s\"\n", objectName.c_str());
        return;
    }
    AddMatrixAnimation(name, found->second, nStartFrame, nEndFrame);
    // The record animates the named object; the skinned object only carries the binding.
    m_Animations.back()->nKind = ANIMATION_SKELETAL;
}

void AnimationController::BindSkeleton(Scene* pScene, const std::string& skinnedName)
{
    // Callers check first that the skinned object exists, because it is dereferenced without a
    // test. The binding owns the modifier, and the object only receives the raw pointer, so the
    // binding has to stay alive until the destructor removes that pointer.
    auto pBinding = std::make_unique<SkeletalBinding>();
    pBinding->objectName = skinnedName;
    GeomObject* pObject = pScene->GetGeomObject(skinnedName);
    pBinding->pObject = pObject;
    pBinding->pModifier = std::make_shared<SkeletalAnimationModifierSSE>(pScene);
    pObject->AddModifier(pBinding->pModifier.get());
    pObject->SetVisible(true, false);
    for (Object* pChild : pObject->GetChildren())
        if (pChild->GetObjectType() == Object::OBJECT_GEOMETRY)
            static_cast<GeomObject*>(pChild)->SetVisible(true, true);

    // The bones are bound in the pose of an object at the origin; its world
    // matrix comes back for this frame.
    const D3DXMATRIX world = pObject->GetWorldMatrix();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    pObject->SetLocalMatrix(identity);
    pObject->UpdateHierarchy();
    pObject->SetWorldMatrix(world);
    // A static object is invalidated after its matrices change.
    if (pObject->IsStatic())
        pObject->Invalidate();

    // Skinned vertices are in world space: the mesh's own box test no longer fits.
    for (unsigned i = 0; i < pObject->GetMeshCount(); ++i)
        pObject->GetMesh(i)->SetCullingEnabled(false);
    m_SkeletalBindings.push_back(std::move(pBinding));
}

void AnimationController::SetSkinningIdentityWorld(bool bEnabled)
{
    // Every bound modifier is switched together; the records themselves are not touched.
    for (const std::unique_ptr<SkeletalBinding>& pBinding : m_SkeletalBindings)
        pBinding->pModifier->SetEnabled(bEnabled);
}

AnimationController::AnimationRecord* AnimationController::FindAnimation(const std::string& name) const
{
    // Linear search by exact name; returns null when no record has that name.
    for (const std::unique_ptr<AnimationRecord>& pRecord : m_Animations)
    {
        if (pRecord->name == name)
            return pRecord.get();
    }
    return nullptr;
}

void AnimationController::GetRangeMs(const AnimationRecord& record, unsigned* pStartMs, unsigned* pEndMs) const
{
    // h is milliseconds per frame. For example, an interval of 0.04 gives h = 40, so frame 25
    // starts at 1000 ms.
    const float h = record.pObject->GetFrameInterval() * 1000.0f;
    // The markers count in every path, so no range runs from a frame
    // number of minus ten million.
    if (record.nKind == ANIMATION_MESH)
    {
        const GeomObject* pObject = static_cast<const GeomObject*>(record.pObject);
        *pStartMs = record.nStartFrame == kStartOfAnimation ? static_cast<unsigned>(pObject->GetFirstMeshFrameTime())
                                                            : ToMs(static_cast<float>(record.nStartFrame) * h);
        *pEndMs = record.nEndFrame == kEndOfAnimation ? static_cast<unsigned>(pObject->GetLastMeshFrameTime())
                                                      : ToMs(static_cast<float>(record.nEndFrame) * h);
        return;
    }
    *pStartMs = record.nStartFrame == kStartOfAnimation ? static_cast<unsigned>(record.pObject->GetAnimationStartTime())
                                                        : ToMs(static_cast<float>(record.nStartFrame) * h);
    *pEndMs = record.nEndFrame == kEndOfAnimation ? record.pObject->GetAnimationEndTime()
                                                  : ToMs(static_cast<float>(record.nEndFrame) * h);
}

bool AnimationController::Start(float fOffset, const std::string& name, int nLoopCount, bool bRecursive,
                                bool bStopAtStart)
{
    AnimationRecord* pRecord = FindAnimation(name);
    if (!pRecord)
    {
        LogPrintf(&g_MainLog, "Error at function AnimationController::Start no animation with given name \"%s\".\n",
                  name.c_str());
        return false;
    }
    m_pCurrent = pRecord;
    // The start time is moved back by fOffset seconds, so elapsed time already includes the
    // offset.
    m_fStartTime = static_cast<float>(m_Timer.GetTime()) - fOffset;
    // The length is fixed at the current speed. A later SetRecordSpeed does not update m_fLength.
    m_fLength = GetRecordLength(pRecord);
    unsigned nStartMs, nEndMs;
    GetRangeMs(*pRecord, &nStartMs, &nEndMs);
    // Mesh records ignore bRecursive, and they get their offset through ToMs. The other kinds get
    // it as a plain float in milliseconds.
    if (pRecord->nKind == ANIMATION_MESH)
    {
        static_cast<GeomObject*>(pRecord->pObject)
            ->StartMeshAnimation(nStartMs, nEndMs, ToMs(fOffset * 1000.0f), pRecord->fSpeed, nLoopCount, bStopAtStart);
        return true;
    }
    pRecord->pObject->StartAnimation(fOffset * 1000.0f, nStartMs, nEndMs, pRecord->fSpeed, nLoopCount, bRecursive,
                                     bStopAtStart);
    return true;
}

bool AnimationController::StartBlended(float fBlend, const std::string& name, int nLoopCount, float fOffset,
                                       bool bRecursive, bool bStopAtStart)
{
    AnimationRecord* pRecord = FindAnimation(name);
    if (!pRecord)
    {
        LogPrintf(&g_MainLog,
                  "Error at function AnimationController::StartBlended no animation with given name \"%s\".\n",
                  name.c_str());
        return false;
    }
    // Refused before anything changes: the animation playing stays current.
    if (pRecord->nKind == ANIMATION_MESH)
    {
        LogPrintf(&g_MainLog,
                  "Error at function AnimationController::StartBlended impossible to start mesh animation with "
                  "blending.\n");
        return false;
    }
    m_pCurrent = pRecord;
    // Unlike Start, the start time is not moved back by fOffset.
    m_fStartTime = static_cast<float>(m_Timer.GetTime());
    m_fLength = GetRecordLength(pRecord);
    unsigned nStartMs, nEndMs;
    GetRangeMs(*pRecord, &nStartMs, &nEndMs);
    // fOffset reaches the object in milliseconds, while fBlend is passed on as given.
    pRecord->pObject->StartAnimationWithBlend(fOffset * 1000.0f, nStartMs, nEndMs, pRecord->fSpeed, fBlend, nLoopCount,
                                              bRecursive, bStopAtStart);
    return true;
}

bool AnimationController::StartWithParameters(AnimationParameters& parameters)
{
    if (parameters.name.empty())
    {
        LogPrintf(&g_MainLog, "Error at function AnimationController::Start wrong animation parameters.\n");
        return false;
    }
    // A blend time of exactly zero chooses a plain Start. Any other value, negative ones included,
    // chooses a blended start, which refuses mesh records.
    const bool bStarted = parameters.fBlendTime != 0.0f
                              ? StartBlended(parameters.fBlendTime, parameters.name, parameters.nLoopCount,
                                             parameters.fStartOffset, parameters.bRecursive, parameters.bStopAtStart)
                              : Start(parameters.fStartOffset, parameters.name, parameters.nLoopCount,
                                      parameters.bRecursive, parameters.bStopAtStart);
    if (bStarted)
        parameters.fStartTime = static_cast<float>(m_Timer.GetTime());
    return bStarted;
}

void AnimationController::Stop(const std::string& name)
{
    AnimationRecord* pRecord = FindAnimation(name);
    if (!pRecord)
    {
        LogPrintf(&g_MainLog, "Error at function AnimationController::Stop no animation with given name \"%s\".\n",
                  name.c_str());
        return;
    }
    // Only the object's animation speed drops to 0. The record's fSpeed keeps its value, so the
    // next Start runs at that speed again.
    pRecord->pObject->SetAnimationSpeed(0.0f);
}

void AnimationController::SetAnimationSpeed(const std::string& name, float fSpeed)
{
    AnimationRecord* pRecord = FindAnimation(name);
    if (!pRecord)
    {
        LogPrintf(&g_MainLog,
                  "Error at function AnimationController::SetAnimationSpeed no animation with given name \"%s\".\n",
                  name.c_str());
        return;
    }
    SetRecordSpeed(pRecord, fSpeed);
}

void AnimationController::SetRecordSpeed(AnimationRecord* pRecord, float fSpeed)
{
    // The speed is always stored for later starts. It reaches the object only while this record is
    // the current one and still playing.
    pRecord->fSpeed = fSpeed;
    if (pRecord != m_pCurrent || !IsRecordStarted(pRecord, true))
        return;
    if (pRecord->nKind == ANIMATION_MESH)
        static_cast<GeomObject*>(pRecord->pObject)->SetMeshAnimationSpeed(fSpeed);
    else
        pRecord->pObject->SetAnimationSpeed(fSpeed);
}

float AnimationController::GetAnimationLength(const std::string& name) const
{
    const AnimationRecord* pRecord = FindAnimation(name);
    if (!pRecord)
    {
        LogPrintf(&g_MainLog,
                  "Error at function AnimationController::GetAnimationLength no animation with name \"%s\".\n",
                  name.c_str());
        return 0.0f;
    }
    return GetRecordLength(pRecord);
}

float AnimationController::GetRecordLength(const AnimationRecord* pRecord) const
{
    unsigned nStartMs, nEndMs;
    GetRangeMs(*pRecord, &nStartMs, &nEndMs);
    // Gives the length in seconds at the record's speed. For example, a range of 0 to 2000 ms at
    // speed 2 gives 1 s. An end before the start gives a negative length.
    return (static_cast<float>(nEndMs) - static_cast<float>(nStartMs)) * 0.001f / pRecord->fSpeed;
}

bool AnimationController::IsAnimationStarted(const std::string& name) const
{
    const AnimationRecord* pRecord = FindAnimation(name);
    if (!pRecord)
    {
        LogPrintf(&g_MainLog,
                  "ERROR: At function AnimationController::IsAnimationStarted trying to get status of unknown "
                  "animation \"%s\".\n",
                  name.c_str());
        return false;
    }
    return IsRecordStarted(pRecord, true);
}

bool AnimationController::IsRecordStarted(const AnimationRecord* pRecord, bool bRecursive) const
{
    // Before the first successful start, no record counts as started.
    if (!m_pCurrent)
        return false;
    if (pRecord->nKind == ANIMATION_MESH)
        return static_cast<const GeomObject*>(pRecord->pObject)->IsMeshAnimationActive();
    // Matrix records always ask the object without recursion, whatever bRecursive says.
    return pRecord->pObject->IsAnimationStarted(bRecursive && pRecord->nKind != ANIMATION_MATRIX);
}

bool AnimationController::IsAnyAnimationStarted() const
{
    if (!m_pCurrent)
        return false;
    // Checks every record, not only the current one, so an animation still running from an earlier
    // start counts too.
    return std::any_of(m_Animations.begin(), m_Animations.end(),
                       [this](const std::unique_ptr<AnimationRecord>& p) { return IsRecordStarted(p.get(), true); });
}

float AnimationController::GetAnimationProgress(const std::string& name) const
{
    const AnimationRecord* pRecord = FindAnimation(name);
    // An unknown name gives 0 without logging, unlike the other lookups by name.
    return pRecord ? GetRecordProgress(pRecord) : 0.0f;
}

float AnimationController::GetRecordProgress(const AnimationRecord* pRecord) const
{
    // A record that is not playing reports 0. Otherwise the object or its mesh animation supplies
    // the progress.
    if (!m_pCurrent || !IsRecordStarted(pRecord, true))
        return 0.0f;
    if (pRecord->nKind == ANIMATION_MESH)
        return static_cast<GeomObject*>(pRecord->pObject)->GetMeshAnimationProgress();
    return pRecord->pObject->GetAnimationProgress();
}
