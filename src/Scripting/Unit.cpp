/*
 * Keeps one scripted unit's placement, culling and debug display in step with its scene objects.
 * SetRootDummy and SetGeomObject link the unit to its scene nodes, and SetGeomObject also derives
 * the radius and the eight local box corners. Update runs once per frame in a fixed order: the
 * animation set, then script coroutines, then culling, bone binding, speed-dependent animations,
 * collision animation and finally debug drawing. The per-frame debug strings that scripts add are
 * drawn and then cleared in that same call. Script-set variables and debug strings are capped
 * through CScriptLimits before they are stored.
 */
#include "Scripting/Unit.h"

#include "Graphics/Mesh.h"
#include "Platform/LogFile.h"
#include "Platform/Timer.h"
#include "Render/GeometryHelpers.h"
#include "SceneGraph/AnimationController.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/SkeletalAnimationModifierSSE.h"
#include "Scripting/ScriptLimits.h"
#include "Scripting/UnitManager.h"
#include "Scripting/WalkableSurface.h"
#include "Text/DebugInfo.h"

#include "ScreenPoint.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

CUnit::CUnit() : m_pAnimationController(std::make_unique<AnimationController>()), m_Timer(1.0f, 0.0f, GetGlobalTimer())
{
    // The x and y components are random and the z component is zero, so each new unit starts
    // facing a random direction in the horizontal plane.
    const float x = rand() / 32767.0f;
    const float y = rand() / 32767.0f;
    const D3DXVECTOR3 direction(x, y, 0.0f);
    D3DXVec3Normalize(&m_Direction, &direction);
    for (D3DXVECTOR3& corner : m_BoundingBoxCorners)
        corner = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    m_Timer.Reset(0.0f);
}

CUnit::~CUnit()
{
    ShowHierarchy(false);
    if (m_pUnitManager)
        m_pUnitManager->ForgetUnit(this);
    if (m_OutputDebugInfo)
        LogPrintf(&g_MainLog, "\tUnit \"%s\" deleted.\n", m_Name.c_str());
}

void CUnit::SetRootDummy(Object* pDummy)
{
    m_pRootDummy = pDummy;
    // The unit's own position is taken from the dummy's world position at link time, so a dummy
    // moved later does not change m_Position here.
    m_Position = pDummy->GetWorldPosition();
}

void CUnit::SetGeomObject(GeomObject* pObject)
{
    m_pGeomObject = pObject;
    const D3DXVECTOR3 boxMin = pObject->GetBoundingBoxMin(false);
    const D3DXVECTOR3 boxMax = pObject->GetBoundingBoxMax(false);
    // The radius is half the larger horizontal extent of the box, so a 4 by 2 box gives a radius
    // of 2. The height is ignored.
    m_Radius = std::max(boxMax.x - boxMin.x, boxMax.y - boxMin.y) * 0.5f;
    UpdateBoundingBox();
}

void CUnit::UpdateBoundingBox()
{
    if (!m_pGeomObject)
        return;
    const D3DXVECTOR3 localMin = m_pGeomObject->GetLocalBoundingBoxMin();
    const D3DXVECTOR3 localMax = m_pGeomObject->GetLocalBoundingBoxMax();
    // Each axis grows by half of the extra scale on both sides. For example, min (0,0,0), max
    // (2,4,6) and scale 1.5 give grow (0.5,1,1.5), so lo is (-0.5,-1,-1.5) and hi is (2.5,5,7.5).
    const D3DXVECTOR3 grow = (localMax - localMin) * ((m_BoundingBoxScale - 1.0f) * 0.5f);
    const D3DXVECTOR3 lo = localMin - grow;
    const D3DXVECTOR3 hi = localMax + grow;
    const D3DXVECTOR3 face[4] = {D3DXVECTOR3(lo.x, lo.y, 0.0f), D3DXVECTOR3(hi.x, lo.y, 0.0f),
                                 D3DXVECTOR3(hi.x, hi.y, 0.0f), D3DXVECTOR3(lo.x, hi.y, 0.0f)};
    // Corners 0 to 3 form the bottom face at lo.z and corners 4 to 7 form the top face at hi.z, in
    // the same xy order, so corner i sits directly below corner i+4.
    for (int i = 0; i < 4; ++i)
    {
        m_BoundingBoxCorners[i] = D3DXVECTOR3(face[i].x, face[i].y, lo.z);
        m_BoundingBoxCorners[i + 4] = D3DXVECTOR3(face[i].x, face[i].y, hi.z);
    }
}

void CUnit::CopySettings(const CUnit& source)
{
    // Only behaviour settings are copied. The name, position, surface and scene links of this unit
    // are left as they are.
    m_Speed = source.m_Speed;
    m_ResolveTimeLeft = source.m_ResolveTimeLeft;
    m_WaitUntil = source.m_WaitUntil;
    m_Heading = source.m_Heading;
    m_RotationSpeed = source.m_RotationSpeed;
    m_ZChangeSpeed = source.m_ZChangeSpeed;
    m_State = source.m_State;
    m_Side = source.m_Side;
    m_PositionFromSurface = source.m_PositionFromSurface;
    m_AllowPriorityWhileResolving = source.m_AllowPriorityWhileResolving;
    m_OutputDebugInfo = source.m_OutputDebugInfo;
    m_AvoidCollisions = source.m_AvoidCollisions;
    m_AvoidUntil = source.m_AvoidUntil;
    m_UseAcceleration = source.m_UseAcceleration;
    m_MaxSpeed = source.m_MaxSpeed;
    m_MinSpeed = source.m_MinSpeed;
    m_AccelerationDist = source.m_AccelerationDist;
    m_DecelerationDist = source.m_DecelerationDist;
    m_UseRotAcceleration = source.m_UseRotAcceleration;
    m_MaxRotSpeed = source.m_MaxRotSpeed;
    m_MinRotSpeed = source.m_MinRotSpeed;
    m_RotAccelerationDist = source.m_RotAccelerationDist;
    m_RotDecelerationDist = source.m_RotDecelerationDist;
    m_PushLowerPriorityFromPath = source.m_PushLowerPriorityFromPath;
    m_UseFrustumCulling = source.m_UseFrustumCulling;
    m_BoundingBoxScale = source.m_BoundingBoxScale;
    m_Scale = source.m_Scale;
    m_Path.SetStickToSurface(m_PositionFromSurface);
    // The culling box was made at the clone's own scale.
    UpdateBoundingBox();
}

std::string CUnit::GetStateName() const
{
    switch (m_State)
    {
    case UNIT_MOVING:
        return "Moving";
    case UNIT_RESOLVE:
        return "Resolve";
    case UNIT_AVOID:
        return "Avoid";
    default:
        return "";
    }
}

bool CUnit::SetSurface(WalkableSurface* pSurface)
{
    // Without a surface the unit has no ground to walk on.
    if (!pSurface)
    {
        LogPrintf(&g_MainLog, "Error while adding unit. No walkable surface for unit \"%s\".\n", m_Name.c_str());
        return false;
    }
    m_pSurface = pSurface;
    m_Path.SetSurface(pSurface);
    const RegularNet& net = pSurface->GetNet();
    // Height changes move at the mean cell size of the surface's net, so cells of 2 by 4 give a
    // speed of 3.
    m_ZChangeSpeed = (net.GetCellSizeX() + net.GetCellSizeY()) * 0.5f;
    return true;
}

void CUnit::Update(lua_State* L)
{
    // The animation set runs first because it can overwrite m_Speed. Speed-dependent animations
    // then read the speed as the set and the scripts left it this frame.
    UpdateAnimationSet();
    ResumeCoroutines(L);
    if (m_UseFrustumCulling)
    {
        m_InFrustum = IsInFrustum();
        // A culled unit has both its mesh and its skeletal modifiers switched off, so the mesh and
        // the bone work stop together.
        ShowMesh(m_InFrustum);
    }
    BindFreshBones();
    UpdateSpeedDependentAnimations();
    UpdateCollisionAnimation();
    if (m_OutputDebugInfo)
        DrawDebugInfo();
    // Strings added by scripts during this frame are drawn once above and then dropped, so each
    // frame starts with an empty list.
    m_DebugStrings.clear();
}

void CUnit::BindFreshBones()
{
    // Bones are bound only for a unit that is visible and inside the frustum, and only when it has
    // both scene nodes.
    if (!m_pGeomObject || !m_pRootDummy || !m_pGeomObject->IsVisible() || !m_InFrustum)
        return;
    bool bUnbound = false;
    for (unsigned i = 0; i < m_pGeomObject->GetMeshCount(); ++i)
    {
        const Mesh* pMesh = m_pGeomObject->GetMesh(i);
        // The flag stays false unless at least one skinned mesh still lacks bound bones. Otherwise
        // the hierarchy update below is skipped.
        bUnbound = bUnbound || (pMesh->IsSkinned() && !pMesh->AreBonesBound());
    }
    if (!bUnbound)
        return;
    D3DXMATRIX parentWorld;
    if (m_pRootDummy->GetParent())
        parentWorld = m_pRootDummy->GetParent()->GetWorldMatrix();
    else
        D3DXMatrixIdentity(&parentWorld);
    // The controller's identity-world skinning setting is turned off around the hierarchy update
    // and set back to true afterwards.
    m_pAnimationController->SetSkinningIdentityWorld(false);
    m_pRootDummy->Update(parentWorld);
    m_pRootDummy->UpdateHierarchy();
    m_pAnimationController->SetSkinningIdentityWorld(true);
}

void CUnit::ShowMesh(bool bShow)
{
    if (m_pGeomObject)
        m_pGeomObject->SetVisible(bShow, true);
    for (const auto& pBinding : m_pAnimationController->GetSkeletalBindings())
    {
        if (pBinding->pModifier)
            pBinding->pModifier->SetEnabled(bShow);
    }
}

bool CUnit::IsInFrustum() const
{
    if (!m_pRootDummy)
        return true;
    const D3DXPLANE* pPlanes = GetFrustumPlanes();
    D3DXVECTOR3 corners[8];
    GetWorldCorners(corners);
    // The test is per plane: the box is culled only when all eight corners lie on the non-positive
    // side of a single plane. A box straddling several planes is therefore kept even when it is
    // actually outside.
    for (int p = 0; p < FRUSTUM_PLANES; ++p)
    {
        bool bInside = false;
        for (const D3DXVECTOR3& corner : corners)
        {
            const D3DXPLANE& plane = pPlanes[p];
            bInside = bInside || plane.a * corner.x + plane.b * corner.y + plane.c * corner.z + plane.d > 0.0f;
        }
        if (!bInside)
            return false;
    }
    return true;
}

// Requires m_pRootDummy to be set. Each local corner is transformed by the dummy's world matrix.
void CUnit::GetWorldCorners(D3DXVECTOR3 corners[8]) const
{
    for (int i = 0; i < 8; ++i)
        D3DXVec3TransformCoord(&corners[i], &m_BoundingBoxCorners[i], &m_pRootDummy->GetWorldMatrix());
}

bool CUnit::LyingInFrustum() const
{
    // With culling on, this returns the result cached by the last Update. Otherwise the frustum
    // test runs now.
    return m_UseFrustumCulling ? m_InFrustum : IsInFrustum();
}

void CUnit::SetUsageFrustumCulling(bool bUse)
{
    m_UseFrustumCulling = bUse;
    // Turning culling off shows the mesh again, so a unit that was culled on the last frame does
    // not stay hidden.
    if (!bUse)
        ShowMesh(true);
}

void CUnit::SetVisible(bool bVisible)
{
    if (m_pGeomObject && m_pGeomObject->GetObjectType() == Object::OBJECT_GEOMETRY)
        ShowHierarchy(bVisible);
}

void CUnit::ShowHierarchy(bool bVisible)
{
    if (!m_pRootDummy)
        return;
    if (m_pRootDummy->IsGeomObject())
        static_cast<GeomObject*>(m_pRootDummy)->SetVisible(bVisible, true);
    else
    {
        // Only the dummy's direct children are changed; deeper descendants are left alone.
        for (Object* pChild : m_pRootDummy->GetChildren())
        {
            if (pChild->IsGeomObject())
                static_cast<GeomObject*>(pChild)->SetVisible(bVisible, true);
        }
    }
}

void CUnit::SetVariable(const std::string& name, const std::string& value)
{
    // The value is checked on every write. A new name must also pass the name check and find room
    // in the map, but overwriting an existing name does not grow the map and so skips both checks.
    if (!CScriptLimits::IsKeepable(value, "Unit::SetVariable"))
        return;
    if (!m_Variables.count(name) && !(CScriptLimits::IsKeepable(name, "Unit::SetVariable") &&
                                      CScriptLimits::HasRoomIn(m_Variables.size(), "variables", "Unit::SetVariable")))
        return;
    m_Variables[name] = value;
}

bool CUnit::GetVariable(const std::string& name, std::string& value) const
{
    const auto found = m_Variables.find(name);
    // On a miss the output string is left unchanged.
    if (found == m_Variables.end())
        return false;
    value = found->second;
    return true;
}

void CUnit::AddDebugString(const std::string& text)
{
    // A string that is not keepable, or that arrives when the list is full, is silently dropped.
    if (CScriptLimits::IsKeepable(text, "Unit::AddDebugString") &&
        CScriptLimits::HasRoomIn(m_DebugStrings.size(), "debug strings", "Unit::AddDebugString"))
        m_DebugStrings.push_back(text);
}

void CUnit::DrawDebugInfo()
{
    CDebugInfo* pDebug = GetDebugInfo();
    const D3DXCOLOR white(1.0f, 1.0f, 1.0f, 1.0f);
    D3DXVECTOR2 pixel;
    // Text is drawn only when the position projects into the viewport. Lines are stacked 10 pixels
    // apart below that pixel.
    if (ProjectToViewport(m_Position, &pixel))
    {
        std::vector<std::string> lines = {m_Name};
        char text[256];
        snprintf(text, sizeof(text), "Angle: %f", m_Heading * 180.0f / D3DX_PI);
        lines.push_back(text);
        snprintf(text, sizeof(text), "Speed: %f", m_Speed);
        lines.push_back(text);
        lines.push_back("State: " + GetStateName());
        snprintf(text, sizeof(text), "Position: %.1f, %.1f, %.1f", m_Position.x, m_Position.y, m_Position.z);
        lines.push_back(text);
        lines.insert(lines.end(), m_DebugStrings.begin(), m_DebugStrings.end());
        for (const auto& variable : m_Variables)
            lines.push_back(variable.first + ": " + variable.second);
        for (size_t i = 0; i < lines.size(); ++i)
            pDebug->AddText(static_cast<unsigned>(pixel.x), static_cast<unsigned>(pixel.y + 10.0f * i),
                            lines[i].c_str(), white, 0.0f, false);
    }
    // A negative radius draws markers of fixed size 100. Otherwise the size is five radii, so a
    // radius of 2 gives a 10-long red triangle whose apex is raised 5.
    const float extent = m_Radius < 0.0f ? 100.0f : 5.0f * m_Radius;
    const D3DXVECTOR3 raised = m_Position + D3DXVECTOR3(0.0f, 0.0f, extent / 2.0f);
    pDebug->AddTriangle(m_Position, m_Position + extent * m_Direction, raised, D3DXCOLOR(1.0f, 0.0f, 0.0f, 1.0f));
    // The blue triangle is skipped while the rotation start direction holds kNoValue.
    if (m_RotationStartDir.x != kNoValue)
        pDebug->AddTriangle(m_Position, m_Position + extent * m_RotationStartDir, raised,
                            D3DXCOLOR(0.0f, 0.0f, 1.0f, 1.0f));
    m_Path.DrawDebug(pDebug);
    if (HasTarget())
        pDebug->AddDiamond(m_Target, 10.0f, white);
    if (m_pRootDummy)
    {
        D3DXVECTOR3 corners[8];
        GetWorldCorners(corners);
        pDebug->AddBoxCorners(corners, white);
    }
}
