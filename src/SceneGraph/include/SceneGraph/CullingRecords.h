#pragma once
// The frustum test of every mesh of a scene, run once per frame over a
// compact array instead of mesh by mesh while the render queue draws. Each
// record keeps what the test needs: the mesh's box corners, the same in the
// world of its owner node, their bounding box, and the world matrix they
// were transformed by. A record is transformed again only when its object says
// it moved (MarkMoved), or, for a mesh owned by another node, when that
// node's matrix differs. The answer for each mesh is the one
// Mesh::IsInFrustum (true) gives for the same planes and owner matrix, to
// the bit.
//
//   records.AddObject(pObject);            // its meshes, when added to the scene
//   records.Update();                      // after the camera is activated
//   if (records.FindVisibility(pObject, i, &bVisible)) ...
//   records.RemoveObject(pObject);         // before the object goes
//
// The objects are not owned and must be removed before they are destroyed.
// Main thread only.

#include "Render/GeometryHelpers.h"

#include <d3dx9.h>

#include <cstdint>
#include <vector>

class GeomObject;
class ISceneNode;
class Mesh;

class CullingRecords
{
public:
    CullingRecords() = default;
    CullingRecords(const CullingRecords&) = delete;
    CullingRecords& operator=(const CullingRecords&) = delete;

    void AddObject(GeomObject* pObject);
    void RemoveObject(GeomObject* pObject);
    // The object's world matrix changed: its records are transformed again
    // at the next Update.
    void MarkMoved(const GeomObject* pObject);
    // Tests every record against the published frustum planes; returns the
    // number of visible meshes.
    size_t Update();
    // The last Update's answer for the object's mesh, when it still holds:
    // the same mesh and owner node, the node's world matrix and the
    // published planes unchanged since. False when it does not.
    bool FindVisibility(const GeomObject* pObject, unsigned meshIndex, bool* pVisible) const;

private:
    // The world bounding box of four records, as centre and half size per
    // axis, and the largest coordinate magnitude it reaches.
    struct alignas(16) TBoundsBlock
    {
        float cx[4], cy[4], cz[4];
        float hx[4], hy[4], hz[4];
        float reach[4];
    };
    struct TRecord
    {
        GeomObject* pObject;
        unsigned meshIndex;
        Mesh* pMesh;
        const ISceneNode* pNode;
    };

    const D3DXMATRIX& NodeWorld(size_t i) const;
    // Transforms the mesh's corners by the node's world matrix and bounds them.
    void Refresh(size_t i, const D3DXMATRIX& world);
    bool TestCorners(size_t i) const;
    void RemoveRecord(size_t i);
    void MarkDirty(size_t i);

    std::vector<TRecord> m_Records;
    // Per record: the mesh's box corners (fixed for the mesh's life), the
    // world matrix of the last transform, the corners it gave, the answer,
    // whether it waits for a transform, whether its mesh follows another
    // node than its object.
    std::vector<BoxCorners> m_LocalCorners;
    std::vector<D3DXMATRIX> m_Worlds;
    std::vector<BoxCorners> m_Corners;
    std::vector<uint8_t> m_Visible;
    std::vector<uint8_t> m_Dirty;
    std::vector<uint8_t> m_Foreign;
    // The dirty records, and the foreign ones, whose node's matrix is
    // compared every Update.
    std::vector<uint32_t> m_DirtyList;
    std::vector<uint32_t> m_ForeignList;
    std::vector<TBoundsBlock> m_Bounds;
    D3DXPLANE m_Planes[FRUSTUM_PLANES] = {};
};
