#pragma once
// The parts a scene draws each frame, in sort order: every part updates its
// key, then all are sorted by (group, key) and drawn. Opaque mesh parts are
// grouped by vertex buffer (in the order the buffers were first seen) and
// drawn nearest first; transparent ones come after all of them, farthest
// first.
//
//   queue.AddObject(pObject);     // its parts, 0 .. GetPartCount() - 1
//   queue.Render();               // once per frame, after the camera
//   queue.RemoveObject(pObject);  // exactly its parts
//
// The queue does not own its parts. Parts with equal group and key come out
// in any order. Main thread only.

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>
#include <vector>

class RenderQueueObject;
class RenderQueueObjectPart;

class RenderQueue
{
public:
    // Opaque groups count up from here; fewer than 100000 buffers fit.
    static constexpr int kOpaqueGroup = 100000;
    static constexpr int kTransparentGroup = 200000;

    void AddObject(RenderQueueObject* pObject);
    // Takes out the first entry of each of the object's parts.
    void RemoveObject(RenderQueueObject* pObject);
    void Render();
    // UpdateSortKey on every part, then the sort; Render does both.
    void Sort();

    const std::vector<RenderQueueObjectPart*>& GetParts() const { return m_Parts; }

    // Distance from the eye plus 0.0001 per mesh index (0 for an undefined
    // distance), negated for transparent parts.
    static float ComputeSortKey(const D3DXVECTOR3& eye, const D3DXVECTOR3& position, unsigned meshIndex,
                                bool bTransparent);
    // kOpaqueGroup + the number of the buffer in the order of first sight,
    // for the life of the process.
    static int GetVertexBufferGroup(IDirect3DVertexBuffer9* pBuffer);

private:
    // A part's group and key packed into one number whose unsigned order is
    // the queue's order, beside the part, so that the sort reads no part.
    struct TSortEntry
    {
        uint64_t Key;
        RenderQueueObjectPart* pPart;
    };

    std::vector<RenderQueueObjectPart*> m_Parts;
    // The radix sort moves the entries between these two.
    std::vector<TSortEntry> m_SortEntries;
    std::vector<TSortEntry> m_SortScratch;
};
