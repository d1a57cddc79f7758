#include "SceneGraph/Object.h"

#include "SceneGraph/Camera.h"
#include "SceneGraph/ObjectModifier.h"
#include "Platform/FastSqrt.h"
#include "Platform/LogFile.h"
#include "SceneFormat/SceneMessages.h"

#include <algorithm>

namespace
{
constexpr float kFrameInterval = 1.0f / 30.0f;
Camera* g_pBillboardCamera = nullptr;

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v)
{
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    D3DXVECTOR3 out;
    D3DXVec3Cross(&out, &a, &b);
    return out;
}

D3DXMATRIX RotationFromRows(const D3DXVECTOR3& r0, const D3DXVECTOR3& r1, const D3DXVECTOR3& r2)
{
    return D3DXMATRIX(r0.x, r0.y, r0.z, 0.0f, r1.x, r1.y, r1.z, 0.0f, r2.x, r2.y, r2.z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}
}

Object::Object(const char* szName)
    : m_strName(szName), m_pKeyMatrices(std::make_shared<std::vector<D3DXMATRIX>>()),
      m_pKeyTimes(std::make_shared<std::vector<float>>())
{
    D3DXMatrixIdentity(&m_LocalMatrix);
    D3DXMatrixIdentity(&m_WorldMatrix);
}

Object::Object(const ScenePack::ObjectProperties& message) : Object(message.name().c_str())
{
    m_fFrameInterval = kFrameInterval;
    m_bAxialBillboard = true;
    m_strParentName = message.parentname();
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
        m_pKeyTimes->push_back(frame.time() * 0.001f);
    }
    if (!m_pKeyMatrices->empty())
        m_LocalMatrix = m_pKeyMatrices->front();
    if (message.has_metadata())
    {
        // Metadata is the author's free text: a broken one must not stop the load.
        m_Metadata = nlohmann::json::parse(message.metadata(), nullptr, false);
        if (m_Metadata.is_discarded())
        {
            LogPrintf(&g_MainLog, "Metadata of object \"%s\" is not valid JSON; ignored.\n", m_strName.c_str());
            m_Metadata = nullptr;
        }
    }
}

Object::Object(const Object& source, const std::string& name)
    : m_LocalMatrix(source.m_LocalMatrix), m_WorldMatrix(source.m_WorldMatrix), m_bStatic(source.m_bStatic),
      m_strName(name), m_QueuedModifiers(source.m_QueuedModifiers), m_strParentName(source.m_strParentName),
      m_nAnimTimeStart(source.m_nAnimTimeStart), m_nAnimTimeEnd(source.m_nAnimTimeEnd),
      m_pKeyMatrices(source.m_pKeyMatrices), m_pKeyTimes(source.m_pKeyTimes), m_bBillboard(source.m_bBillboard),
      m_bAxialBillboard(source.m_bAxialBillboard), m_bUpAlignedBillboard(source.m_bUpAlignedBillboard),
      m_fFrameInterval(source.m_fFrameInterval), m_bShowDebugInfo(source.m_bShowDebugInfo),
      m_Metadata(source.m_Metadata)
{
    if (source.m_pParent)
        source.m_pParent->AttachChild(this);
}

Object::~Object() = default;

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
    if (m_bStatic)
        return;
    D3DXMatrixMultiply(&m_WorldMatrix, &m_LocalMatrix, &parentWorld);
    if (m_bBillboard && g_pBillboardCamera)
        TurnTowardsCamera(g_pBillboardCamera);
}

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
        const D3DXVECTOR3 cameraUp(view._12, view._22, view._32);
        const D3DXVECTOR3 upPoint = cameraPosition + D3DXVec3Length(&cameraPosition) * cameraUp;
        D3DXMatrixInverse(&inverseWorld, nullptr, &m_WorldMatrix);
        D3DXVECTOR3 localCamera, localUp;
        D3DXVec3TransformCoord(&localCamera, &cameraPosition, &inverseWorld);
        D3DXVec3TransformCoord(&localUp, &upPoint, &inverseWorld);
        const D3DXVECTOR3 d = Normalized(localUp - localCamera);
        const D3DXVECTOR3 v = Normalized(Cross(up, d));
        const D3DXVECTOR3 y = Normalized(Cross(up, v));
        m_WorldMatrix = RotationFromRows(v, y, up) * m_WorldMatrix;
    }
    else if (m_bAxialBillboard)
    {
        // Turn about the own z axis until y points at the camera.
        D3DXMatrixInverse(&inverseWorld, nullptr, &m_WorldMatrix);
        const D3DXMATRIX local = pCamera->GetWorldMatrix() * inverseWorld;
        const D3DXVECTOR3 u = Normalized(D3DXVECTOR3(local._41, local._42, 0.0f));
        const D3DXVECTOR3 w = Normalized(D3DXVECTOR3(local._42, -local._41, 0.0f));
        m_WorldMatrix = RotationFromRows(w, u, up) * m_WorldMatrix;
    }
    else
    {
        // Face the camera: y at the camera, z along its up, scale and place kept.
        const D3DXVECTOR3 position(m_WorldMatrix._41, m_WorldMatrix._42, m_WorldMatrix._43);
        const D3DXVECTOR3 d = Normalized(pCamera->GetWorldPosition() - position);
        const D3DXVECTOR3 cameraUp = pCamera->GetUpVector();
        const D3DXVECTOR3 r = Normalized(Cross(d, cameraUp));
        const D3DXVECTOR3 u = Normalized(Cross(r, d));
        const D3DXVECTOR3 column0(m_WorldMatrix._11, m_WorldMatrix._21, m_WorldMatrix._31);
        const D3DXVECTOR3 column1(m_WorldMatrix._12, m_WorldMatrix._22, m_WorldMatrix._32);
        const D3DXVECTOR3 column2(m_WorldMatrix._13, m_WorldMatrix._23, m_WorldMatrix._33);
        D3DXMATRIX scale, translation;
        D3DXMatrixScaling(&scale, D3DXVec3Length(&column0), D3DXVec3Length(&column1), D3DXVec3Length(&column2));
        D3DXMatrixTranslation(&translation, position.x, position.y, position.z);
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
    m_bHasChildren = !m_Children.empty();
}

void Object::UpdateHierarchy()
{
    for (ObjectModifier* pModifier : m_Modifiers)
        pModifier->Apply(this);
    m_Modifiers.insert(m_Modifiers.end(), m_QueuedModifiers.begin(), m_QueuedModifiers.end());
    m_QueuedModifiers.clear();
    if (!m_bHasChildren)
        return;
    for (Object* pChild : m_Children)
    {
        pChild->ProcessAnimationEvents();
        pChild->Update(m_WorldMatrix);
        pChild->UpdateHierarchy();
    }
}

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
}

void Object::SetLocalPosition(const D3DXVECTOR3& position)
{
    m_LocalMatrix._41 = position.x;
    m_LocalMatrix._42 = position.y;
    m_LocalMatrix._43 = position.z;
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
    if (index < 0 || index >= GetModifierCount())
        return nullptr;
    return m_Modifiers[index];
}

ObjectModifier* Object::FindModifier(const std::string& name, int index) const
{
    for (ObjectModifier* pModifier : m_Modifiers)
    {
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

void LerpMatrix(const D3DXMATRIX& a, const D3DXMATRIX& b, float t, D3DXMATRIX* pOut)
{
    for (int i = 0; i < 16; ++i)
        (*pOut)[i] = a[i] * (1.0f - t) + b[i] * t;
}
