/*
 * A scene graph node with local and world matrices, a parent, children, modifiers and keyframe
 * animation. UpdateHierarchy applies this node's modifiers, then runs each child's events, Update
 * and own UpdateHierarchy. Update builds the world matrix as local times parent world. Static
 * nodes skip Update until Invalidate clears the flag on them and on everything below. Copies share
 * their key matrices and times through shared_ptr until MakeAnimationDataUnique. BuildKeyGrid maps
 * time ticks to key indices. UpdateAnimation turns timer time into range time, fires events and
 * lerps between neighbouring keys.
 */
#include "SceneGraph/Object.h"

#include "SceneGraph/Camera.h"
#include "SceneGraph/ObjectModifier.h"
#include "Platform/FastSqrt.h"
#include "Platform/LogFile.h"
#include "Render/GeometryHelpers.h"
#include "SceneFormat/SceneMessages.h"
#include "SceneGraph/VectorValues.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
// The scene files' frame step in seconds.
constexpr float kFrameInterval = 1.0f / 30.0f;
// The scene files' frame step: 30 frames a second.
constexpr float kGridStep = 33.333332f;
// One camera for every object's billboard turning. While it is null, Update turns nothing.
Camera* g_pBillboardCamera = nullptr;

// With D3DX row vectors, the three rows are where the local x, y and z axes end up.
D3DXMATRIX RotationFromRows(const D3DXVECTOR3& r0, const D3DXVECTOR3& r1, const D3DXVECTOR3& r2)
{
    return D3DXMATRIX(r0.x, r0.y, r0.z, 0.0f, r1.x, r1.y, r1.z, 0.0f, r2.x, r2.y, r2.z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}
}

// The key arrays start empty but allocated, so they can be dereferenced without a null check.
Object::Object(const char* szName)
    : m_AnimationTimer(1.0f, 0.0f, GetGlobalTimer()), m_strName(szName),
      m_pKeyMatrices(std::make_shared<std::vector<D3DXMATRIX>>()), m_pKeyTimes(std::make_shared<std::vector<float>>())
{
    D3DXMatrixIdentity(&m_LocalMatrix);
    D3DXMatrixIdentity(&m_WorldMatrix);
    D3DXMatrixIdentity(&m_BlendFromMatrix);
}

Object::Object(const ScenePack::ObjectProperties& message) : Object(message.name().c_str())
{
    m_fFrameInterval = kFrameInterval;
    m_bAxialBillboard = true;
    m_strParentName = message.parentname();
    // Names that start with "bb3" load as up-aligned billboards.
    if (m_strName.compare(0, 3, "bb3") == 0)
    {
        m_bBillboard = true;
        m_bUpAlignedBillboard = true;
    }
    m_nAnimTimeStart = message.animtimestart();
    m_nAnimTimeEnd = static_cast<unsigned>(message.animtimeend());
    for (const ScenePack::MatrixFrame& frame : message.matrixframe())
    {
        D3DXMATRIX key;
        D3DXMatrixIdentity(&key);
        MatrixFromMessage(key, frame.matrix());
        m_pKeyMatrices->push_back(key);
        // Placeholder times. BuildKeyGrid fills them from index 1 on, so the first key's time
        // stays 0.
        m_pKeyTimes->push_back(0.0f);
    }
    if (!m_pKeyMatrices->empty())
        m_LocalMatrix = m_pKeyMatrices->front();
    BuildKeyGrid(message);
    if (message.has_metadata())
    {
        // Metadata is the author's free text: a broken one must not stop the load.
        auto metadata = nlohmann::json::parse(message.metadata(), nullptr, false);
        // Because parse was called with exceptions off, bad text comes back as a discarded value
        // instead of throwing.
        if (metadata.is_discarded())
            LogPrintf(&g_MainLog, "Metadata of object \"%s\" is not valid JSON; ignored.\n", m_strName.c_str());
        else
            m_pMetadata = std::make_shared<const nlohmann::json>(std::move(metadata));
    }
}

// Copies the state under a new name and shares the source's key arrays. It does not copy children
// or active modifiers, only queued ones. The copy joins the source's parent, if there is one.
Object::Object(const Object& source, const std::string& name)
    : m_LocalMatrix(source.m_LocalMatrix), m_WorldMatrix(source.m_WorldMatrix),
      m_BlendFromMatrix(source.m_BlendFromMatrix), m_bAnimationRunning(source.m_bAnimationRunning),
      m_nLoopCount(source.m_nLoopCount), m_fRangeLength(source.m_fRangeLength), m_fRangeStart(source.m_fRangeStart),
      m_bStopAtStart(source.m_bStopAtStart), m_fLastTimerTime(source.m_fLastTimerTime),
      m_AnimationTimer(source.m_AnimationTimer), m_bStartFromParent(source.m_bStartFromParent),
      m_bBlending(source.m_bBlending), m_fBlendDuration(source.m_fBlendDuration), m_bStatic(source.m_bStatic),
      m_strName(name), m_QueuedModifiers(source.m_QueuedModifiers), m_strParentName(source.m_strParentName),
      m_nAnimTimeStart(source.m_nAnimTimeStart), m_nAnimTimeEnd(source.m_nAnimTimeEnd),
      m_pKeyMatrices(source.m_pKeyMatrices), m_pKeyTimes(source.m_pKeyTimes), m_fTickDuration(source.m_fTickDuration),
      m_TickTable(source.m_TickTable), m_KeyCallbacks(source.m_KeyCallbacks), m_bBillboard(source.m_bBillboard),
      m_bAxialBillboard(source.m_bAxialBillboard), m_bUpAlignedBillboard(source.m_bUpAlignedBillboard),
      m_fFrameInterval(source.m_fFrameInterval), m_fPrevAnimationTime(source.m_fPrevAnimationTime),
      m_AnimationEvents(source.m_AnimationEvents), m_bReversed(source.m_bReversed),
      m_bShowDebugInfo(source.m_bShowDebugInfo), m_pMetadata(source.m_pMetadata)
{
    if (source.m_pParent)
        source.m_pParent->AttachChild(this);
}

Object::~Object() = default;

const nlohmann::json& Object::GetMetadata() const
{
    static const nlohmann::json none;
    // An object without metadata gets one shared, function-static null JSON value.
    return m_pMetadata ? *m_pMetadata : none;
}

// Multiplies first keys from this node up to the root, child before parent, to match the
// local-times-parent order used in Update. Nodes without keys add nothing.
D3DXMATRIX Object::GetBindPoseWorldMatrix() const
{
    D3DXMATRIX result;
    D3DXMatrixIdentity(&result);
    for (const Object* pNode = this; pNode; pNode = pNode->m_pParent)
    {
        if (!pNode->m_pKeyMatrices->empty())
            result *= pNode->m_pKeyMatrices->front();
    }
    return result;
}

void Object::Update(const D3DXMATRIX& parentWorld)
{
    // A static object keeps its world matrix and runs no animation until it is invalidated.
    if (m_bStatic)
        return;
    UpdateAnimation();
    const D3DXMATRIX before = m_WorldMatrix;
    D3DXMatrixMultiply(&m_WorldMatrix, &m_LocalMatrix, &parentWorld);
    if (m_bBillboard && g_pBillboardCamera)
        TurnTowardsCamera(g_pBillboardCamera);
    // The bytes are compared, not floats, so -0 against 0 counts as a change.
    if (!SameBytes<sizeof(D3DXMATRIX)>(&before, &m_WorldMatrix))
        WorldMatrixChanged();
}

void Object::SetWorldMatrix(const D3DXMATRIX& world)
{
    if (SameBytes<sizeof(D3DXMATRIX)>(&world, &m_WorldMatrix))
        return;
    m_WorldMatrix = world;
    WorldMatrixChanged();
}

// Three modes, checked in order: up-aligned, axial, then full facing. The first two are put before
// the world matrix, so they turn the object about its own z axis.
void Object::TurnTowardsCamera(Camera* pCamera)
{
    const D3DXVECTOR3 up(0.0f, 0.0f, 1.0f);
    D3DXMATRIX inverseWorld;
    if (m_bUpAlignedBillboard)
    {
        // Turn about the own z axis so that y points against the camera's up
        // direction as seen in the object's xy plane.
        const D3DXVECTOR3 cameraPosition = pCamera->GetWorldPosition();
        const D3DXMATRIX& view = pCamera->GetViewMatrix();
        // The second column of a D3DX view matrix holds the camera's up axis in world space.
        const D3DXVECTOR3 cameraUp(view._12, view._22, view._32);
        // A point above the camera along its up axis, as far from the camera as the camera is from
        // the origin.
        const D3DXVECTOR3 upPoint = cameraPosition + D3DXVec3Length(&cameraPosition) * cameraUp;
        D3DXMatrixInverse(&inverseWorld, nullptr, &m_WorldMatrix);
        D3DXVECTOR3 localCamera, localUp;
        D3DXVec3TransformCoord(&localCamera, &cameraPosition, &inverseWorld);
        D3DXVec3TransformCoord(&localUp, &upPoint, &inverseWorld);
        const D3DXVECTOR3 d = Normalised(localUp - localCamera);
        const D3DXVECTOR3 v = Normalised(Cross(up, d));
        const D3DXVECTOR3 y = Normalised(Cross(up, v));
        m_WorldMatrix = RotationFromRows(v, y, up) * m_WorldMatrix;
    }
    else if (m_bAxialBillboard)
    {
        // Turn about the own z axis until y points at the camera.
        D3DXMatrixInverse(&inverseWorld, nullptr, &m_WorldMatrix);
        const D3DXMATRIX local = pCamera->GetWorldMatrix() * inverseWorld;
        // The camera's position in object space, flattened onto the xy plane, gives u. w is u
        // turned a quarter turn. For example, a camera at local (0, 5) gives u=(0,1) and w=(1,0),
        // which is an identity turn.
        const D3DXVECTOR3 u = Normalised(D3DXVECTOR3(local._41, local._42, 0.0f));
        const D3DXVECTOR3 w = Normalised(D3DXVECTOR3(local._42, -local._41, 0.0f));
        m_WorldMatrix = RotationFromRows(w, u, up) * m_WorldMatrix;
    }
    else
    {
        // Face the camera: y at the camera, z along its up, scale and place kept.
        const D3DXVECTOR3 position(m_WorldMatrix._41, m_WorldMatrix._42, m_WorldMatrix._43);
        const D3DXVECTOR3 d = Normalised(pCamera->GetWorldPosition() - position);
        const D3DXVECTOR3 cameraUp = pCamera->GetUpVector();
        const D3DXVECTOR3 r = Normalised(Cross(d, cameraUp));
        const D3DXVECTOR3 u = Normalised(Cross(r, d));
        const D3DXVECTOR3 column0(m_WorldMatrix._11, m_WorldMatrix._21, m_WorldMatrix._31);
        const D3DXVECTOR3 column1(m_WorldMatrix._12, m_WorldMatrix._22, m_WorldMatrix._32);
        const D3DXVECTOR3 column2(m_WorldMatrix._13, m_WorldMatrix._23, m_WorldMatrix._33);
        D3DXMATRIX scale, translation;
        D3DXMatrixScaling(&scale, D3DXVec3Length(&column0), D3DXVec3Length(&column1), D3DXVec3Length(&column2));
        D3DXMatrixTranslation(&translation, position.x, position.y, position.z);
        // The rotation is rebuilt from r, d and u, with lengths taken from the old upper 3x3 as
        // the scale and the old translation kept.
        m_WorldMatrix = RotationFromRows(r, d, u) * scale * translation;
    }
}

D3DXVECTOR3 Object::GetWorldPosition() const
{
    return D3DXVECTOR3(m_WorldMatrix._41, m_WorldMatrix._42, m_WorldMatrix._43);
}

D3DXVECTOR3 Object::GetLocalPosition() const
{
    return D3DXVECTOR3(m_LocalMatrix._41, m_LocalMatrix._42, m_LocalMatrix._43);
}

// Clears the static flag on this object and on every descendant, so the next pass recomputes all
// their world matrices.
void Object::Invalidate()
{
    m_bStatic = false;
    for (Object* pChild : m_Children)
        pChild->Invalidate();
}

bool Object::SetShowDebugInfo(bool bShow)
{
    m_bShowDebugInfo = bShow;
    return true;
}

void Object::AttachChild(Object* pChild)
{
    // An object attached again to the same parent is removed and then appended, so it moves to the
    // end of the list.
    if (pChild->m_pParent)
        pChild->m_pParent->DetachChild(pChild);
    m_bHasChildren = true;
    pChild->m_pParent = this;
    pChild->m_strParentName = m_strName;
    m_Children.push_back(pChild);
}

void Object::DetachChild(Object* pChild)
{
    auto it = std::find(m_Children.begin(), m_Children.end(), pChild);
    if (it != m_Children.end())
        m_Children.erase(it);
    // Kept in step with m_Children, because UpdateHierarchy stops early on this flag.
    m_bHasChildren = !m_Children.empty();
}

void Object::UpdateHierarchy()
{
    if (m_bShowDebugInfo)
        DrawDebugInfo();
    // Modifiers run on this object's world matrix as it stands. This method does not call this
    // object's own Update; the caller must.
    for (ObjectModifier* pModifier : m_Modifiers)
        pModifier->Apply(this);
    // Modifiers queued during the loop above join only after it, so they first run on the next
    // call and the list is not changed while it is walked.
    m_Modifiers.insert(m_Modifiers.end(), m_QueuedModifiers.begin(), m_QueuedModifiers.end());
    m_QueuedModifiers.clear();
    if (!m_bHasChildren)
        return;
    for (Object* pChild : m_Children)
    {
        // For each child, events are processed before Update and Update before the child's
        // subtree, so a child sees its parent's final world matrix.
        pChild->ProcessAnimationEvents();
        pChild->Update(m_WorldMatrix);
        pChild->UpdateHierarchy();
    }
}

// Visits all direct children, then each child's subtree in turn. If A has B and C, and B has D,
// the order is B, C, D. An empty function throws before any visit.
void Object::ForEachDescendant(const std::function<void(Object*)>& fn)
{
    if (!fn)
        throw std::bad_function_call();
    for (Object* pChild : m_Children)
        fn(pChild);
    for (Object* pChild : m_Children)
        pChild->ForEachDescendant(fn);
}

void Object::PrintHierarchy(const std::string& prefix)
{
    LogPrintf(&g_MainLog, "%s%s\n", prefix.c_str(), m_strName.c_str());
    for (Object* pChild : m_Children)
        pChild->PrintHierarchy(prefix + "\t");
}

void Object::SetLocalMatrix(const D3DXMATRIX& local)
{
    m_LocalMatrix = local;
    // A static object would keep its old world matrix, and so would its
    // children.
    if (m_bStatic)
        Invalidate();
}

void Object::SetLocalPosition(const D3DXVECTOR3& position)
{
    m_LocalMatrix._41 = position.x;
    m_LocalMatrix._42 = position.y;
    m_LocalMatrix._43 = position.z;
    // Unlike SetLocalMatrix, this clears only this object's flag and leaves its children as they
    // are.
    m_bStatic = false;
}

float Object::GetDistanceToWorldPosition(float x, float y, float z) const
{
    const float dx = m_WorldMatrix._41 - x, dy = m_WorldMatrix._42 - y, dz = m_WorldMatrix._43 - z;
    return FastSqrt(dx * dx + dy * dy + dz * dz);
}

float Object::GetDistanceToLocalPosition(float x, float y, float z) const
{
    const float dx = m_LocalMatrix._41 - x, dy = m_LocalMatrix._42 - y, dz = m_LocalMatrix._43 - z;
    return FastSqrt(dx * dx + dy * dy + dz * dz);
}

void Object::SetCamera(Camera* pCamera)
{
    // Static: one camera for all objects.
    g_pBillboardCamera = pCamera;
}

Camera* Object::GetCamera()
{
    return g_pBillboardCamera;
}

void Object::AddModifier(ObjectModifier* pModifier)
{
    m_Modifiers.push_back(pModifier);
}

void Object::QueueModifier(ObjectModifier* pModifier)
{
    m_QueuedModifiers.push_back(pModifier);
}

void Object::RemoveModifier(ObjectModifier* pModifier)
{
    auto it = std::find(m_Modifiers.begin(), m_Modifiers.end(), pModifier);
    if (it != m_Modifiers.end())
        m_Modifiers.erase(it);
}

ObjectModifier* Object::GetModifier(int index) const
{
    // Out-of-range indices, including negative ones, give nullptr.
    if (index < 0 || index >= GetModifierCount())
        return nullptr;
    return m_Modifiers[index];
}

ObjectModifier* Object::FindModifier(const std::string& name, int index) const
{
    for (ObjectModifier* pModifier : m_Modifiers)
    {
        // index counts only name matches, because && skips the decrement otherwise. Index 1
        // returns the second modifier with that name.
        if (pModifier->GetName() == name && index-- == 0)
            return pModifier;
    }
    return nullptr;
}

void PrintMatrix(CLog* pLog, const D3DXMATRIX& m)
{
    for (int row = 0; row < 4; ++row)
        LogPrintf(pLog, "%f %f %f %f\n", m(row, 0), m(row, 1), m(row, 2), m(row, 3));
}

// Interpolates each of the 16 elements on its own, so the matrices in between are not kept
// orthonormal.
void LerpMatrix(const D3DXMATRIX& a, const D3DXMATRIX& b, float t, D3DXMATRIX* pOut)
{
    for (int i = 0; i < 16; ++i)
        (*pOut)[i] = a[i] * (1.0f - t) + b[i] * t;
}

// Fills m_TickTable, which maps each tick of the time grid to the key it belongs to, and sets the
// key times. For example, frame times 0, 33 and 100 ms give differences of 33 and 67. The smallest
// is 33, which gives the 33.333 step. The intervals get 1 and 2 ticks, the table becomes
// [0,1,1,2], and the key times become 0.033 s and 0.1 s.
void Object::BuildKeyGrid(const ScenePack::ObjectProperties& message)
{
    m_TickTable.assign(1, 0);
    const int nFrames = message.matrixframe_size();
    if (nFrames < 2)
        return;
    // Frame times that do not increase get one tick each and no say in the
    // grid step, so no step of 0 divides and the table stays in step with
    // the keys.
    int nMinDiff = INT_MAX;
    for (int j = 1; j < nFrames; ++j)
    {
        const int nDiff = message.matrixframe(j).time() - message.matrixframe(j - 1).time();
        if (nDiff > 0)
            nMinDiff = std::min(nMinDiff, nDiff);
    }
    if (nMinDiff == INT_MAX)
        nMinDiff = 33;
    // A smallest difference within 1 ms of 33 snaps to the 30-frames-a-second step; any other is
    // used as it is.
    const float fStep = std::abs(nMinDiff - 33) > 1 ? static_cast<float>(nMinDiff) : kGridStep;
    std::vector<int> ticksPerFrame(nFrames, 0);
    int nTicks = 1;
    for (int j = 1; j < nFrames; ++j)
    {
        const int nDiff = message.matrixframe(j).time() - message.matrixframe(j - 1).time();
        // Every interval gets at least one tick, even one that does not increase.
        ticksPerFrame[j] = std::max(1, static_cast<int>(std::roundf(static_cast<float>(nDiff) / fStep)));
        nTicks += ticksPerFrame[j];
    }
    m_TickTable.resize(nTicks);
    // Only an exact 33 keeps the fixed tick length. Any other value spreads the end time evenly
    // over the ticks, so 32 or 34 also take this second branch.
    if (nMinDiff == 33)
        m_fTickDuration = kGridStep;
    else
        m_fTickDuration = static_cast<float>(m_nAnimTimeEnd) / static_cast<float>(nTicks - 1);

    std::vector<float>& keyTimes = *m_pKeyTimes;
    int p = 1;
    float fTime = m_fTickDuration;
    for (int j = 1; j < nFrames; ++j)
    {
        for (int m = ticksPerFrame[j] - 1; m > 0; --m)
        {
            // Ticks before an interval's last tick belong to the previous key, which
            // UpdateAnimation lerps away from.
            m_TickTable[p++] = j - 1;
            fTime += m_fTickDuration;
        }
        m_TickTable[p++] = j;
        // Rounded to whole milliseconds, then stored in seconds.
        keyTimes[j] = static_cast<float>(static_cast<int>(std::roundf(fTime))) * 0.001f;
        fTime += m_fTickDuration;
    }
}

// Needs at least two keys and distinct ends. If from is after to, the length is the last key time
// minus the gap. For example, a last key at 2.0 s, with from 1500 and to 500, gives 1.0 s.
bool Object::BeginAnimation(float fCurrentMs, unsigned nFromMs, unsigned nToMs, float fSpeed, int nLoopCount,
                            bool bStopAtStart)
{
    if (m_pKeyMatrices->size() < 2 || nFromMs == nToMs)
        return false;
    m_nLoopCount = nLoopCount;
    m_fRangeStart = static_cast<float>(nFromMs) * 0.001f;
    if (nToMs > nFromMs)
        m_fRangeLength = static_cast<float>(nToMs - nFromMs) * 0.001f;
    else
        m_fRangeLength = m_pKeyTimes->back() - static_cast<float>(nFromMs - nToMs) * 0.001f;
    m_AnimationTimer.SetSpeed(fSpeed);
    m_bAnimationRunning = true;
    m_AnimationTimer.Reset(fCurrentMs * 0.001f);
    m_bStopAtStart = bStopAtStart;
    m_fPrevAnimationTime = m_fRangeStart;
    m_bBlending = false;
    m_fBlendDuration = 0.0f;
    D3DXMatrixIdentity(&m_BlendFromMatrix);
    return true;
}

void Object::StartAnimation(float fCurrentMs, unsigned nFromMs, unsigned nToMs, float fSpeed, int nLoopCount,
                            bool bRecursive, bool bStopAtStart)
{
    // Runs even when BeginAnimation refuses. Children restart only if they take their start from
    // the parent.
    BeginAnimation(fCurrentMs, nFromMs, nToMs, fSpeed, nLoopCount, bStopAtStart);
    if (bRecursive)
    {
        for (Object* pChild : m_Children)
        {
            if (pChild->m_bStartFromParent)
                pChild->StartAnimation(fCurrentMs, nFromMs, nToMs, fSpeed, nLoopCount, bRecursive, bStopAtStart);
        }
    }
    // A static object would otherwise never run UpdateAnimation.
    if (m_bStatic)
        Invalidate();
}

void Object::StartAnimationWithBlend(float fCurrentMs, unsigned nFromMs, unsigned nToMs, float fSpeed,
                                     float fBlendSeconds, int nLoopCount, bool bRecursive, bool bStopAtStart)
{
    // Blends shorter than 5 ms start plainly.
    if (fBlendSeconds < 0.005f)
    {
        StartAnimation(fCurrentMs, nFromMs, nToMs, fSpeed, nLoopCount, bRecursive, bStopAtStart);
        return;
    }
    if (BeginAnimation(fCurrentMs, nFromMs, nToMs, fSpeed, nLoopCount, bStopAtStart))
    {
        // The blend starts from the current pose. It only starts if BeginAnimation accepted the
        // range.
        m_BlendFromMatrix = m_LocalMatrix;
        m_bBlending = true;
        m_fBlendDuration = fBlendSeconds;
    }
    if (bRecursive)
    {
        for (Object* pChild : m_Children)
        {
            if (pChild->m_bStartFromParent)
                pChild->StartAnimationWithBlend(fCurrentMs, nFromMs, nToMs, fSpeed, fBlendSeconds, nLoopCount,
                                                bRecursive, bStopAtStart);
        }
    }
    if (m_bStatic)
        Invalidate();
}

void Object::StopAnimation(bool bRecursive, bool bResetToFirstKey)
{
    // Going back to the first key needs at least two keys.
    if (m_pKeyMatrices->size() >= 2 && bResetToFirstKey)
    {
        m_LocalMatrix = m_pKeyMatrices->front();
        if (m_bStatic)
            Invalidate();
    }
    m_bAnimationRunning = false;
    if (bRecursive)
    {
        for (Object* pChild : m_Children)
            pChild->StopAnimation(bRecursive, bResetToFirstKey);
    }
}

void Object::SetAnimationSpeed(float fSpeed)
{
    m_AnimationTimer.SetSpeed(fSpeed);
    for (Object* pChild : m_Children)
        pChild->SetAnimationSpeed(fSpeed);
}

float Object::GetAnimationSpeed()
{
    return static_cast<float>(m_AnimationTimer.GetSpeed());
}

bool Object::IsAnimationStarted(bool bRecursive) const
{
    // Without recursion, only this object counts. With it, any running descendant makes the result
    // true.
    if (m_bAnimationRunning || !bRecursive)
        return m_bAnimationRunning;
    for (const Object* pChild : m_Children)
    {
        if (pChild->IsAnimationStarted(true))
            return true;
    }
    return false;
}

void Object::SetStartAnimationFromParent(bool bValue, bool bRecursive)
{
    m_bStartFromParent = bValue;
    if (bRecursive)
    {
        for (Object* pChild : m_Children)
            pChild->SetStartAnimationFromParent(bValue, true);
    }
}

float Object::GetAnimationTime()
{
    if (!m_bAnimationRunning)
        return 0.0f;
    const float t = static_cast<float>(m_AnimationTimer.GetTime());
    // Wraps the timer into the range and adds the start. The result is in milliseconds, and it
    // ignores the loop count.
    return (std::fmod(t, m_fRangeLength) + m_fRangeStart) * 1000.0f;
}

float Object::GetAnimationProgress()
{
    const float fTime = GetAnimationTime() * 0.001f;
    // Clamped to 0..1.
    return std::min(1.0f, std::max(0.0f, (fTime - m_fRangeStart) / m_fRangeLength));
}

const Object::MatrixFrame& Object::GetFirstMatrixFrame() const
{
    // One function-static frame for all objects, so each call overwrites what earlier callers got.
    static MatrixFrame s_FirstFrame;
    if (m_pKeyMatrices->empty())
    {
        s_FirstFrame.fTime = 0.0f;
        D3DXMatrixIdentity(&s_FirstFrame.matrix);
    }
    else
    {
        s_FirstFrame.fTime = m_pKeyTimes->empty() ? 0.0f : m_pKeyTimes->front();
        s_FirstFrame.matrix = m_pKeyMatrices->front();
    }
    return s_FirstFrame;
}

// Appends without sorting and without rebuilding the tick table.
void Object::AddMatrixKey(unsigned nTimeMs, const D3DXMATRIX& matrix)
{
    m_pKeyMatrices->push_back(matrix);
    m_pKeyTimes->push_back(static_cast<float>(nTimeMs) * 0.001f);
}

void Object::ClearMatrixKeys()
{
    // Only the matrices are cleared; the key times keep their entries.
    m_pKeyMatrices->clear();
    m_bReversed = false;
}

void Object::SetAnimationReversed(bool bReversed)
{
    if (bReversed == m_bReversed)
        return;
    // Works on the shared arrays, so every copy that shares them sees the change. Times are
    // mirrored, so 0, 0.5 and 2.0 become 0, 1.5 and 2.0.
    std::reverse(m_pKeyMatrices->begin(), m_pKeyMatrices->end());
    std::vector<float>& times = *m_pKeyTimes;
    if (!times.empty())
    {
        const float fLast = times.back();
        std::reverse(times.begin(), times.end());
        for (float& fTime : times)
            fTime = fLast - fTime;
    }
    m_bReversed = bReversed;
}

void Object::MakeAnimationDataUnique()
{
    // Deep copies, so edits here no longer reach the other copies.
    m_pKeyMatrices = std::make_shared<std::vector<D3DXMATRIX>>(*m_pKeyMatrices);
    m_pKeyTimes = std::make_shared<std::vector<float>>(*m_pKeyTimes);
}

void Object::AddAnimationEvent(float fTime, const AnimationCallback& callback, int nValue)
{
    m_AnimationEvents.push_back({fTime, callback, nValue});
}

void Object::AddKeyCallback(int nKey, KeyCallback callback)
{
    // Empty callbacks are dropped, so none is ever called empty.
    if (callback)
        m_KeyCallbacks.push_back({nKey, callback});
}

void Object::FireAnimationEvents(float fTime)
{
    const float p = m_fPrevAnimationTime;
    // By index: a callback may add events.
    for (size_t i = 0; i < m_AnimationEvents.size(); ++i)
    {
        const float e = m_AnimationEvents[i].fTime;
        // Events outside the current range never fire.
        if (e < m_fRangeStart || e > m_fRangeStart + m_fRangeLength)
            continue;
        // Moving forward, an event fires when p < e <= fTime. After a wrap (p > fTime), it fires
        // when e > p or e <= fTime. With p=0.9 and fTime=0.1, events at 0.95 and 0.05 fire and one
        // at 0.5 does not. An exact hit always fires.
        const bool bCrossed = (fTime > p && e > p && fTime >= e) || (p > fTime && (e > p || fTime >= e)) || fTime == e;
        if (bCrossed)
        {
            // Copied before the call, because a push_back in the callback may move the vector.
            const AnimationEvent event = m_AnimationEvents[i];
            event.callback(event.nValue, this, fTime);
        }
    }
    m_fPrevAnimationTime = fTime;
}

void Object::UpdateAnimation()
{
    if (!m_bAnimationRunning)
        return;
    float t = static_cast<float>(m_AnimationTimer.GetTime());
    // Timer moves of 1e-5 s or less do nothing, so events and key callbacks do not repeat on a
    // frame where time stood still.
    if (std::fabs(m_fLastTimerTime - t) <= 0.00001f)
        return;
    m_fLastTimerTime = t;
    // While blending, the timer counts blend time. At the end it is reset by the blend's length,
    // so the range starts from its beginning plus the overshoot.
    if (m_bBlending && t > m_fBlendDuration)
    {
        m_AnimationTimer.Reset(t - m_fBlendDuration);
        m_bBlending = false;
        m_fBlendDuration = 0.0f;
        D3DXMatrixIdentity(&m_BlendFromMatrix);
        t = m_fLastTimerTime = static_cast<float>(m_AnimationTimer.GetTime());
    }

    float a = 0.0f;
    if (!m_bBlending)
    {
        a = std::fmod(t, m_fRangeLength);
        if (a < 0.0f)
            a += m_fRangeLength;
        // With a count of -1 the animation loops forever. Otherwise it stops once the full loops
        // reach the count. For example, a count of 2, a length of 1 s and t=2.3 give floor 2, so
        // it stops on the start or the end.
        if (m_nLoopCount != -1 && std::floor(t / m_fRangeLength) >= static_cast<float>(m_nLoopCount))
        {
            m_bAnimationRunning = false;
            a = m_bStopAtStart ? 0.0f : m_fRangeLength;
        }
    }
    // While blending, a stays 0, so a is the range start.
    a += m_fRangeStart;
    FireAnimationEvents(a);

    // The key editing calls may have emptied the keys under a running start.
    const std::vector<D3DXMATRIX>& keys = *m_pKeyMatrices;
    if (keys.empty())
        return;
    const int nLast = static_cast<int>(keys.size()) - 1;
    // At or past the end time, or with no tick length, the object holds the last key.
    if (a >= static_cast<float>(m_nAnimTimeEnd) * 0.001f || m_fTickDuration <= 0.0f)
    {
        m_LocalMatrix = keys[nLast];
        return;
    }
    // An end time beyond the keys would run past the table: the last tick
    // stands for the rest.
    const float fTick = a * 1000.0f / m_fTickDuration;
    const int nTick = std::min(static_cast<int>(m_TickTable.size()) - 1, std::max(0, static_cast<int>(fTick)));
    // k is the key that the current segment starts from.
    const int k = std::min(m_TickTable[nTick], nLast);
    if (k == nLast)
        m_LocalMatrix = keys[nLast];
    else if (m_bBlending)
    {
        // A blend lerps from the pose it started in toward key k+1 over the blend duration.
        const float u = std::min(1.0f, std::max(0.0f, t / m_fBlendDuration));
        LerpMatrix(m_BlendFromMatrix, keys[k + 1], u, &m_LocalMatrix);
    }
    else
    {
        const std::vector<float>& times = *m_pKeyTimes;
        const float fSpan = times[k + 1] - times[k];
        // Keys with the same time give f=0 instead of dividing by zero.
        const float f = fSpan > 0.0f ? (a - times[k]) / fSpan : 0.0f;
        LerpMatrix(keys[k], keys[k + 1], f, &m_LocalMatrix);
    }
    // By index: a callback may add callbacks.
    for (size_t i = 0; i < m_KeyCallbacks.size(); ++i)
    {
        // A key callback runs on every update that lands in segment k, not once for each pass.
        if (m_KeyCallbacks[i].nKey == k)
            m_KeyCallbacks[i].callback();
    }
}
