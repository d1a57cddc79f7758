#pragma once
// The object-information overlay, a debugging aid: every pickable object is
// listed here; a pick at a screen pixel selects the listed objects under it
// one after another from near to far; the selected geometry object shows
// all its debug drawings, can be hidden and shown again, and its
// description goes to the debug console.
//
//   GetObjectInformationManager()->HandleInput(CObjectInformationManager::ACTION_PICK, x, y);
//   GetObjectInformationManager()->PrintSelectedInfo();
//   GeomObject* pOrbitCentre = GetObjectInformationManager()->GetSelected();
//
// Objects are not owned; one that is destroyed leaves the list and the
// selection. The process-wide instance is made at the first call of
// GetObjectInformationManager and ends with the process. Main thread only.

#include "Text/BinaryFont.h"
#include "Text/CachedText.h"

#include <d3dx9.h>

#include <string>
#include <vector>

class Camera;
class CObjectInformation;
class GeomObject;
class Mesh;

class CObjectInformationManager
{
public:
    enum EAction
    {
        ACTION_PICK = 0,
        ACTION_TOGGLE_VISIBILITY = 1,
    };

    // Reads the font "NewFont.fnt" from the working folder (none when
    // missing).
    CObjectInformationManager();
    CObjectInformationManager(const CObjectInformationManager&) = delete;
    CObjectInformationManager& operator=(const CObjectInformationManager&) = delete;

    void Register(CObjectInformation* pObject);
    // Removes the first occurrence; the selection too when it is that object.
    void Unregister(CObjectInformation* pObject);
    const std::vector<CObjectInformation*>& GetObjects() const { return m_Objects; }

    GeomObject* GetSelected() const { return m_pSelected; }
    // Clears the debug drawings of the previous selection, shows all of the
    // new one's; null selects nothing.
    void SetSelected(GeomObject* pObject);
    // Null is ignored; the view and projection are copied.
    void SetCamera(Camera* pCamera);
    // ACTION_PICK at the pixel: the nearest object there, or the next
    // farther one on repeated picks at the same pixel (wrapping), or no
    // selection when the pick lands on the selected object again.
    // ACTION_TOGGLE_VISIBILITY hides or shows the selection and its
    // geometry children. Other actions do nothing.
    void HandleInput(int action, int x, int y);
    // The selection's name, position, animation time, distance from the
    // camera, parent, visibility and per mesh its counts, material, maps,
    // effect, vertex format, colours and metadata, as console lines.
    void PrintSelectedInfo();
    void ReloadFont();

    int GetPickIndex() const { return m_nPickIndex; }

private:
    void Select(GeomObject* pObject);

    BinaryFont m_Font;
    CachedText m_Text;
    Camera* m_pCamera = nullptr;
    std::vector<CObjectInformation*> m_Objects;
    int m_nPickIndex = -1;
    D3DXMATRIX m_View;
    D3DXMATRIX m_Projection;
    int m_nLastPickX = 0;
    int m_nLastPickY = 0;
    GeomObject* m_pSelected = nullptr;
};

CObjectInformationManager* GetObjectInformationManager();

// "%.2f %.2f %.2f %.2f" of r, g, b, a.
std::string ColorToString(const D3DCOLORVALUE& color);
// The mesh's vertex layout as text, with the tangent and bone streams it
// draws with.
std::string VertexFormatToString(Mesh* pMesh);
