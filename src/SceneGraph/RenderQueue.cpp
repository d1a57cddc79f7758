#include "SceneGraph/RenderQueue.h"

#include "SceneGraph/RenderQueueObject.h"
#include "SceneGraph/RenderQueueObjectPart.h"

#include <algorithm>
#include <cmath>
#include <map>

void RenderQueue::AddObject(RenderQueueObject* pObject)
{
    const unsigned count = pObject->GetPartCount();
    for (unsigned i = 0; i < count; ++i)
        m_Parts.push_back(pObject->GetPart(i));
}

void RenderQueue::RemoveObject(RenderQueueObject* pObject)
{
    const unsigned count = pObject->GetPartCount();
    for (unsigned i = 0; i < count; ++i)
    {
        auto it = std::find(m_Parts.begin(), m_Parts.end(), pObject->GetPart(i));
        if (it != m_Parts.end())
            m_Parts.erase(it);
    }
}

void RenderQueue::Sort()
{
    m_SortEntries.clear();
    for (RenderQueueObjectPart* pPart : m_Parts)
    {
        pPart->UpdateSortKey();
        m_SortEntries.push_back({pPart->m_nSortGroup, pPart->m_fSortKey, pPart});
    }
    // The same comparisons on the same sequence: the same order as sorting
    // the parts themselves, ties included.
    std::sort(m_SortEntries.begin(), m_SortEntries.end(), [](const TSortEntry& a, const TSortEntry& b) {
        if (a.Group != b.Group)
            return a.Group < b.Group;
        return a.Key < b.Key;
    });
    for (size_t i = 0; i < m_Parts.size(); ++i)
        m_Parts[i] = m_SortEntries[i].pPart;
}

void RenderQueue::Render()
{
    Sort();
    for (RenderQueueObjectPart* pPart : m_Parts)
        pPart->Render();
}

float RenderQueue::ComputeSortKey(const D3DXVECTOR3& eye, const D3DXVECTOR3& position, unsigned meshIndex,
                                  bool bTransparent)
{
    const D3DXVECTOR3 offset = position - eye;
    float distance = D3DXVec3Length(&offset);
    if (std::isnan(distance))
        distance = 0.0f;
    const float key = distance + meshIndex * 0.0001f;
    return bTransparent ? -key : key;
}

int RenderQueue::GetVertexBufferGroup(IDirect3DVertexBuffer9* pBuffer)
{
    static std::map<IDirect3DVertexBuffer9*, int> s_BufferNumbers;
    auto it = s_BufferNumbers.find(pBuffer);
    if (it == s_BufferNumbers.end())
        it = s_BufferNumbers.emplace(pBuffer, static_cast<int>(s_BufferNumbers.size())).first;
    return kOpaqueGroup + it->second;
}
