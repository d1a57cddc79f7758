#pragma once
// The render-queue part of one mesh of a geometry object. Opaque parts sort
// into the group of their vertex buffer (fixed at their first key update),
// transparent ones into the transparent group; the key is the distance
// from the current camera. Drawing sets the blend states of its kind (they
// stay set) and draws the mesh through the owner.

#include "SceneGraph/RenderQueueObjectPart.h"

class GeomObject;
class Mesh;

class GeomObjectPart : public RenderQueueObjectPart
{
public:
    GeomObjectPart(GeomObject* pOwner, unsigned meshIndex);

    void Render() override;
    void UpdateSortKey() override;

    // Fixes the group: key updates keep it.
    void SetGroup(int group);
    void SetTransparent(bool bTransparent);
    bool IsTransparent() const { return m_bTransparent; }
    bool IsGroupAssigned() const { return m_bGroupAssigned; }
    Mesh* GetMesh() const;
    unsigned GetMeshIndex() const { return m_nMeshIndex; }

private:
    GeomObject* m_pOwner;
    unsigned m_nMeshIndex;
    bool m_bGroupAssigned = false;
    bool m_bTransparent;
};
