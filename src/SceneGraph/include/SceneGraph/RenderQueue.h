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
    // A part with its (group, key) packed by PackSortKey.
    struct TSortEntry
    {
        uint64_t Key;
        RenderQueueObjectPart* pPart;
    };

    void Render();
    // Sorts by entries keyed elsewhere (one for each part of the queue, in
    // any order) and draws; the keys the parts' UpdateSortKey would give.
    void Render(const std::vector<TSortEntry>& keyed);
    // UpdateSortKey on every part, then the sort; Render does both.
    void Sort();
    // The sort by entries keyed elsewhere, which visits no part; the plain
    // Sort when their number is not the queue's.
    void Sort(const std::vector<TSortEntry>& keyed);

    const std::vector<RenderQueueObjectPart*>& GetParts() const { return m_Parts; }

    // Distance from the eye plus 0.0001 per mesh index (0 for an undefined
    // distance), negated for transparent parts.
    static float ComputeSortKey(const D3DXVECTOR3& eye, const D3DXVECTOR3& position, unsigned meshIndex,
                                bool bTransparent);
    // (group, key) as one number whose unsigned order is the queue's order.
    static uint64_t PackSortKey(int group, float key);
    // kOpaqueGroup + the number of the buffer in the order of first sight,
    // for the life of the process.
    static int GetVertexBufferGroup(IDirect3DVertexBuffer9* pBuffer);

private:
    // Sorts the entries (one for each part) and lays the parts out in their
    // order.
    void SortEntries(const TSortEntry* pEntries);
    void Draw();

    std::vector<RenderQueueObjectPart*> m_Parts;
    // The radix sort moves the entries between these two.
    std::vector<TSortEntry> m_SortEntries;
    std::vector<TSortEntry> m_SortScratch;
    std::vector<uint32_t> m_Histograms;
};
