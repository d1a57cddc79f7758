/*
 * Keeps a process-wide list of registered CObjectInformation objects, picks among them at a screen
 * point, and prints details of the selected GeomObject through the debug output. Objects join and
 * leave through Register and Unregister, HandleInput picks or toggles visibility, and Select moves
 * the debug display from the old selection to the new one. The camera and its matrices come only
 * from SetCamera, and the selection is dropped when its object unregisters.
 */
#include "SceneGraph/ObjectInformationManager.h"

#include "SceneGraph/Camera.h"
#include "SceneGraph/GeomObject.h"
#include "SceneGraph/ObjectInformation.h"
#include "Graphics/Material.h"
#include "Graphics/Mesh.h"
#include "Render/GeometryHelpers.h"
#include "Text/DebugInfo.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>

namespace
{
const char* const kFontFile = "NewFont.fnt";

// Letters of the map kinds in the material's table order.
const char* const kMapLetters[] = {"D", "D", "D", "B", "E", "A", "L", "Da", "Ea", "P", "S"};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Output longer than 1023 characters is cut off; vsnprintf still ends the buffer with a
// terminator.
std::string Format(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}
}

CObjectInformationManager* GetObjectInformationManager()
{
    // The function-local static is built on first use, so the manager exists before the first
    // CObjectInformation registers, and its font is loaded then.
    static CObjectInformationManager s_Manager;
    return &s_Manager;
}

CObjectInformationManager::CObjectInformationManager()
{
    D3DXMatrixIdentity(&m_View);
    D3DXMatrixIdentity(&m_Projection);
    ReloadFont();
}

void CObjectInformationManager::ReloadFont()
{
    m_Font.LoadFromFile(kFontFile);
    m_Text.SetFont(&m_Font);
}

void CObjectInformationManager::Register(CObjectInformation* pObject)
{
    // There is no duplicate check: registering one pointer twice leaves two entries, and each
    // Unregister call removes one of them.
    m_Objects.push_back(pObject);
}

void CObjectInformationManager::Unregister(CObjectInformation* pObject)
{
    auto it = std::find(m_Objects.begin(), m_Objects.end(), pObject);
    if (it != m_Objects.end())
        m_Objects.erase(it);
    // The camera orbits the selection: it must not outlive its object.
    if (m_pSelected && static_cast<CObjectInformation*>(m_pSelected) == pObject)
        m_pSelected = nullptr;
}

void CObjectInformationManager::Select(GeomObject* pObject)
{
    if (m_pSelected)
        m_pSelected->HideAllDebug();
    m_pSelected = pObject;
    if (m_pSelected)
        m_pSelected->ShowAllDebug();
}

void CObjectInformationManager::SetSelected(GeomObject* pObject)
{
    Select(pObject);
}

void CObjectInformationManager::SetCamera(Camera* pCamera)
{
    // A null camera keeps the previous camera and matrices; the matrices are copied here and do
    // not follow later camera moves.
    if (!pCamera)
        return;
    m_pCamera = pCamera;
    m_View = pCamera->GetViewMatrix();
    m_Projection = pCamera->GetProjectionMatrix();
}

void CObjectInformationManager::HandleInput(int action, int x, int y)
{
    if (action == ACTION_TOGGLE_VISIBILITY)
    {
        if (!m_pSelected)
            return;
        // Direct geometry children take the same new state as the selected object; deeper
        // descendants are not visited.
        const bool bVisible = !m_pSelected->IsVisible();
        m_pSelected->SetVisible(bVisible, false);
        for (Object* pChild : m_pSelected->GetChildren())
        {
            if (pChild->GetObjectType() == Object::OBJECT_GEOMETRY)
                static_cast<GeomObject*>(pChild)->SetVisible(bVisible, true);
        }
        return;
    }
    if (action != ACTION_PICK)
        return;

    // Clicking again at the same point cycles through the overlapping hits, while a new point
    // starts again from the nearest.
    if (x != m_nLastPickX || y != m_nLastPickY)
        m_nPickIndex = -1;
    std::vector<std::pair<float, int>> hits;
    for (size_t i = 0; i < m_Objects.size(); ++i)
    {
        float distance = 0.0f;
        if (m_Objects[i]->IsEnabled() && m_Objects[i]->PickAtScreenPoint(x, y, &distance) && distance > 0.0f)
            hits.emplace_back(distance, static_cast<int>(i));
    }
    if (hits.empty())
        return;
    // stable_sort keeps registration order among equal distances. Example: hits at 2, 5 and 9 for
    // objects 4, 1 and 7; the first click picks 4, further clicks at that point pick 1, then 7,
    // then 4 again.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const std::pair<float, int>& a, const std::pair<float, int>& b) { return a.first < b.first; });
    auto current = std::find_if(hits.begin(), hits.end(),
                                [this](const std::pair<float, int>& hit) { return hit.second == m_nPickIndex; });
    size_t chosen = 0;
    // With a single hit the modulo yields the same object again, so a repeated click on a lone
    // selected object deselects it below.
    if (current != hits.end())
        chosen = (static_cast<size_t>(current - hits.begin()) + 1) % hits.size();
    m_nPickIndex = hits[chosen].second;
    CObjectInformation* pChosen = m_Objects[m_nPickIndex];
    if (m_pSelected && static_cast<CObjectInformation*>(m_pSelected) == pChosen)
    {
        Select(nullptr);
        return;
    }
    // dynamic_cast gives null for an object that is not a GeomObject, which clears the selection.
    Select(dynamic_cast<GeomObject*>(pChosen));
    m_nLastPickX = x;
    m_nLastPickY = y;
}

void CObjectInformationManager::PrintSelectedInfo()
{
    if (!m_pSelected)
        return;
    m_Text.Clear();
    GeomObject* pObject = m_pSelected;
    CDebugInfo* pDebug = GetDebugInfo();
    const D3DXVECTOR3 position = pObject->GetPosition();
    pDebug->Printf("Object: %s", pObject->GetObjectName().c_str());
    pDebug->Printf("Position: %f, %f, %f", position.x, position.y, position.z);
    pDebug->Printf("Animation time: %f", pObject->GetAnimationTime());
    if (m_pCamera)
    {
        const D3DXVECTOR3 offset = position - m_pCamera->GetWorldPosition();
        pDebug->Printf("Distance from camera: %f", D3DXVec3Length(&offset));
    }
    if (pObject->GetParent())
        pDebug->Printf("Parent: %s", pObject->GetParent()->GetName().c_str());
    pDebug->Printf("Visible: %s", pObject->IsVisible() ? "true" : "false");

    // Faces are the index count divided by three. With a material a mesh prints a header with
    // material and maps, an effect line, the format, the colours and optional metadata with the
    // closing bracket; without one, the header, the format and a lone bracket.
    for (unsigned i = 0; i < pObject->GetMeshCount(); ++i)
    {
        Mesh* pMesh = pObject->GetMesh(i);
        Material* pMaterial = pMesh->GetMaterial();
        std::string line =
            Format("Mesh %u: [faces: %u   vertices: %u", i, pMesh->GetIndexCount() / 3, pMesh->GetVertexCount());
        if (pMaterial)
        {
            line += "   material: " + pMaterial->GetName() + "   maps: ";
            for (int kind = 0; kind < static_cast<int>(sizeof(kMapLetters) / sizeof(kMapLetters[0])); ++kind)
            {
                if (pMaterial->IsMapPresent(kind))
                    line += kMapLetters[kind];
            }
            pDebug->Printf("%s", line.c_str());
            // The header has just been printed, so the line is reused for the effect, which the
            // shared print below outputs.
            line = "   effect: " + pMaterial->GetMaterialEffect().GetEffect().GetName();
        }
        pDebug->Printf("%s", line.c_str());
        pDebug->Printf("%s", ("   format: " + VertexFormatToString(pMesh) + "\n").c_str());
        if (pMaterial)
        {
            const D3DMATERIAL9& colours = pMaterial->m_D3DMaterial;
            line = "   material props: (D " + ColorToString(colours.Diffuse) + ", A " + ColorToString(colours.Ambient) +
                   ", S " + ColorToString(colours.Specular) + ")";
            pDebug->Printf("%s", line.c_str());
            // Cleared so that without metadata the closing bracket stands on a line of its own.
            line.clear();
            if (!pMaterial->GetMetadata().is_null())
                line = "   metadata: " + pMaterial->GetMetadata().dump();
        }
        line += "]";
        pDebug->Printf("%s", line.c_str());
    }
}

std::string ColorToString(const D3DCOLORVALUE& color)
{
    return Format("%.2f %.2f %.2f %.2f", color.r, color.g, color.b, color.a);
}

std::string VertexFormatToString(Mesh* pMesh)
{
    const DWORD fvf = pMesh->GetFVF();
    std::string text = "S: ";
    // The mask keeps only the position bits, so at most one case matches; an FVF with none of them
    // adds no position word.
    switch (fvf & 0x400E)
    {
    case D3DFVF_XYZ:
        text += "POSITION ";
        break;
    case D3DFVF_XYZRHW:
        text += "POSITION_RHW ";
        break;
    case D3DFVF_XYZB1:
        text += "POSITION_B1 ";
        break;
    case D3DFVF_XYZB2:
        text += "POSITION_B2 ";
        break;
    case D3DFVF_XYZB3:
        text += "POSITION_B3 ";
        break;
    case D3DFVF_XYZB4:
        text += "POSITION_B4 ";
        break;
    case D3DFVF_XYZB5:
        text += "POSITION_B5 ";
        break;
    case D3DFVF_XYZW:
        text += "POSITION_W ";
        break;
    default:
        break;
    }
    if (fvf & D3DFVF_NORMAL)
        text += "NORMAL ";
    if (fvf & D3DFVF_DIFFUSE)
        text += "COLOR0 ";
    if (fvf & D3DFVF_SPECULAR)
        text += "COLOR1 ";
    // Bits 8 to 11 hold the number of texture coordinate sets. Example: XYZ, NORMAL and one set
    // for which GetFVFTexCoordFloats returns 2 gives "S: POSITION NORMAL TEXCOORD0(2) ".
    const int sets = (fvf >> 8) & 0xF;
    for (int i = 0; i < sets; ++i)
        text += Format("TEXCOORD%i(%i) ", i, GetFVFTexCoordFloats(fvf, i));
    // These streams come from the material and the mesh rather than the FVF bits and are appended
    // as further " S: " groups.
    if (pMesh->GetMaterial() && pMesh->GetMaterial()->NeedsTangents())
        text += " S: TANGENT BINORMAL ";
    if (pMesh->IsSkinned())
        text += " S: TEXCOORD0(3) BLENDINDICES ";
    return text;
}
