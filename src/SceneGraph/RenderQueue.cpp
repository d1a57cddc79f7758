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
    for (RenderQueueObjectPart* pPart : m_Parts)
        pPart->UpdateSortKey();
    std::sort(m_Parts.begin(), m_Parts.end(), [](const RenderQueueObjectPart* a, const RenderQueueObjectPart* b) {
        if (a->m_nSortGroup != b->m_nSortGroup)
            return a->m_nSortGroup < b->m_nSortGroup;
        return a->m_fSortKey < b->m_fSortKey;
    });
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
