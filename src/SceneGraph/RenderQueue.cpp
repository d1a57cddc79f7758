#include "SceneGraph/RenderQueue.h"

#include "SceneGraph/RenderQueueObject.h"
#include "SceneGraph/RenderQueueObjectPart.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

uint64_t RenderQueue::PackSortKey(int group, float key)
{
    uint32_t bits;
    std::memcpy(&bits, &key, sizeof(bits));
    // Negative floats order backwards by their bits: turn them all over.
    bits = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    // The group with its sign bit flipped, above the key.
    return (static_cast<uint64_t>(static_cast<uint32_t>(group) ^ 0x80000000u) << 32) | bits;
}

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
    const size_t count = m_Parts.size();
    m_SortEntries.resize(count);
    // Parts lie scattered in memory: each is fetched a few parts ahead.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < count; ++i)
    {
        if (i + kAhead < count)
            _mm_prefetch(reinterpret_cast<const char*>(m_Parts[i + kAhead]), _MM_HINT_T0);
        RenderQueueObjectPart* pPart = m_Parts[i];
        pPart->UpdateSortKey();
        m_SortEntries[i] = {PackSortKey(pPart->m_nSortGroup, pPart->m_fSortKey), pPart};
    }
    SortEntries();
}

void RenderQueue::Sort(const std::vector<TSortEntry>& keyed)
{
    if (keyed.size() != m_Parts.size())
    {
        Sort();
        return;
    }
    m_SortEntries = keyed;
    SortEntries();
}

void RenderQueue::SortEntries()
{
    const size_t count = m_SortEntries.size();
    m_SortScratch.resize(count);
    constexpr int kDigits = 8;
    size_t histograms[kDigits][256] = {};
    for (const TSortEntry& entry : m_SortEntries)
    {
        for (int digit = 0; digit < kDigits; ++digit)
            ++histograms[digit][(entry.Key >> (8 * digit)) & 0xFF];
    }
    // A radix sort, least significant byte first; a byte that all the keys
    // share (most of the group's and the key's exponent) moves nothing.
    TSortEntry* pFrom = m_SortEntries.data();
    TSortEntry* pTo = m_SortScratch.data();
    for (int digit = 0; digit < kDigits && count > 0; ++digit)
    {
        const int shift = 8 * digit;
        size_t* pStart = histograms[digit];
        if (pStart[(pFrom[0].Key >> shift) & 0xFF] == count)
            continue;
        size_t offset = 0;
        for (int value = 0; value < 256; ++value)
        {
            const size_t n = pStart[value];
            pStart[value] = offset;
            offset += n;
        }
        for (size_t i = 0; i < count; ++i)
            pTo[pStart[(pFrom[i].Key >> shift) & 0xFF]++] = pFrom[i];
        std::swap(pFrom, pTo);
    }
    for (size_t i = 0; i < count; ++i)
        m_Parts[i] = pFrom[i].pPart;
}

void RenderQueue::Render()
{
    Sort();
    Draw();
}

void RenderQueue::Render(const std::vector<TSortEntry>& keyed)
{
    Sort(keyed);
    Draw();
}

void RenderQueue::Draw()
{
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
