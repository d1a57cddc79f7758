#pragma once
// The frustum test and the sort keys of every mesh of a scene, run once per
// frame over compact arrays instead of mesh by mesh while the render queue
// keys and draws its parts. Each record keeps what the test needs: the
// mesh's box corners, the world matrix of its owner node and the bounding
// box of the corners in that world; and what the key needs: the object's
// position, the mesh index, the part's group and transparency. A record is
// read again only when its object says it moved (MarkMoved) or its part
// changed (MarkPartsChanged), or, for a mesh owned by another node, when
// that node's matrix differs. A box that clears a plane by far is decided
// by its bounds, any other by its corners. The answer for each mesh is the
// one Mesh::IsInFrustum (true) gives for the same planes and owner matrix,
// and the keys are those the parts' UpdateSortKey gives, to the bit.
//
//   records.AddObject(pObject);            // after its parts are queued
//   records.Update();                      // after the camera is activated
//   if (records.FindVisibility(pObject, i, &bVisible)) ...
//   queue.Render(records.GetSortEntries());
//   records.RemoveObject(pObject);         // before the object goes
//
// The objects are not owned and must be removed before they are destroyed.
// Main thread only.

#include "SceneGraph/RenderQueue.h"
#include "Render/GeometryHelpers.h"

#include <d3dx9.h>

#include <cstdint>
#include <vector>

class GeomObject;
class GeomObjectPart;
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
    // The object's world matrix changed, or a part's group or transparency:
    // its records read them again at the next Update.
    void MarkMoved(const GeomObject* pObject);
    void MarkPartsChanged(const GeomObject* pObject);
    // Tests every record against the published frustum planes and keys its
    // part for the current camera; returns the number of visible meshes.
    size_t Update();
    // Every part with its packed (group, key) of the last Update, in record
    // order (a part added since has no key yet).
    const std::vector<RenderQueue::TSortEntry>& GetSortEntries() const { return m_SortEntries; }
    // The last Update's answer for the object's mesh, when it still holds:
    // the same mesh and owner node, the node's world matrix and the
    // published planes unchanged since. False when it does not.
    bool FindVisibility(const GeomObject* pObject, unsigned meshIndex, bool* pVisible) const;

private:
    // Four records side by side: the world bounding box as centre and half
    // size per axis and the largest coordinate magnitude it reaches; the
    // object's position, the key's mesh-index share, the key's sign bit and
    // the part's group.
    struct alignas(16) TBlock
    {
        float cx[4], cy[4], cz[4];
        float hx[4], hy[4], hz[4];
        float reach[4];
        float px[4], py[4], pz[4];
        float bias[4];
        uint32_t sign[4];
        int32_t group[4];
    };
    struct TRecord
    {
        GeomObject* pObject;
        unsigned meshIndex;
        Mesh* pMesh;
        const ISceneNode* pNode;
        GeomObjectPart* pPart;
    };

    const D3DXMATRIX& NodeWorld(size_t i) const;
    // Transforms the mesh's corners by the node's world matrix and bounds
    // them; reads the object's position.
    void Refresh(size_t i);
    // The part's group and transparency, with its first key when its group
    // is still open.
    void ReadPart(size_t i);
    void Key();
    bool TestCorners(size_t i) const;
    void RemoveRecord(size_t i);
    void MarkDirty(size_t i);
    void MarkPartStale(size_t i);

    std::vector<TRecord> m_Records;
    // Per record: the mesh's box corners (fixed for the mesh's life), the
    // world matrix of the last transform, the answer, whether it waits for
    // a transform, whether its part's data waits to be read, whether its
    // mesh follows another node than its object.
    std::vector<BoxCorners> m_LocalCorners;
    std::vector<D3DXMATRIX> m_Worlds;
    std::vector<uint8_t> m_Visible;
    std::vector<uint8_t> m_Dirty;
    std::vector<uint8_t> m_PartStale;
    std::vector<uint8_t> m_Foreign;
    // The dirty records, those whose part is to be read (in the order they
    // came), and the foreign ones, whose node's matrix is compared every
    // Update.
    std::vector<uint32_t> m_DirtyList;
    std::vector<uint32_t> m_PartList;
    std::vector<uint32_t> m_ForeignList;
    std::vector<TBlock> m_Blocks;
    std::vector<RenderQueue::TSortEntry> m_SortEntries;
    D3DXPLANE m_Planes[FRUSTUM_PLANES] = {};
};
